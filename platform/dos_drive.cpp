#include "platform/dos_drive.h"
