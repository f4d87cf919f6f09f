# Run by CPack after it has installed the program into its staging directory and before it makes
# the package: what Debian expects beside the program (a compressed man page, the copyright file
# and a compressed changelog under /usr/share/doc/nixwarden).
file(GLOB_RECURSE NW_STAGED_PAGES "${CPACK_TEMPORARY_DIRECTORY}/*.1")
foreach(page IN LISTS NW_STAGED_PAGES)
  execute_process(COMMAND gzip -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()

set(NW_DOC_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/${CPACK_PACKAGE_NAME}")
file(MAKE_DIRECTORY "${NW_DOC_DIRECTORY}")
file(WRITE "${NW_DOC_DIRECTORY}/copyright"
"Nixwarden: appends an HTML fix against injected popup ads to every page of a directory.\n"
"\n"
"Copyright (C) 2026 the Nixwarden developers.\n"
"The program is built from its source tree; see the README there for what it does.\n")
string(TIMESTAMP NW_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${NW_DOC_DIRECTORY}/changelog"
"${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n"
"\n"
"  * Package built from the source tree with cpack -G DEB.\n"
"\n"
" -- ${CPACK_PACKAGE_CONTACT}  ${NW_CHANGELOG_DATE}\n")
execute_process(COMMAND gzip -9nf "${NW_DOC_DIRECTORY}/changelog" COMMAND_ERROR_IS_FATAL ANY)

# Debian's checks take the program, static and position-independent, for a shared library
# that needs none; it is linked so on purpose, for its start (CMakeLists.txt), and says so.
if(CPACK_NW_STATIC_PROGRAM)
  set(NW_OVERRIDES_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/lintian/overrides")
  file(MAKE_DIRECTORY "${NW_OVERRIDES_DIRECTORY}")
  file(WRITE "${NW_OVERRIDES_DIRECTORY}/${CPACK_PACKAGE_NAME}"
       "# static on purpose: no loader work at the start of a run\n"
       "${CPACK_PACKAGE_NAME}: shared-library-lacks-prerequisites [usr/bin/nixwarden]\n")
endif()
