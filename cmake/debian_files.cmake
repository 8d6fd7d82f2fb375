# Run by CPack before it makes the Debian package from its staging directory: the files Debian's
# policy wants beside a program, which a plain `cmake --install` leaves out. The manual page is
# compressed, /usr/share/doc/quorvel gets the copyright file (the licence in Debian's
# machine-readable form) and the compressed changelog of a native package.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(root "${CPACK_TEMPORARY_DIRECTORY}")
set(usr "${root}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT EXISTS "${usr}/bin/quorvel")
  message(FATAL_ERROR "no staged program under ${usr}")
endif()

find_program(GZIP gzip REQUIRED)
# -n: no name or time stamp in the header, so that the same sources make the same package.
function(compress file)
  execute_process(COMMAND "${GZIP}" -9nf "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
endfunction()

set(manual "${usr}/share/man/man1/quorvel.1")
if(EXISTS "${manual}")
  compress("${manual}")
endif()

set(doc "${usr}/share/doc/quorvel")
file(MAKE_DIRECTORY "${doc}")
file(READ "${CPACK_QUORVEL_SOURCE_DIR}/LICENSE" licence)
string(REGEX REPLACE "\n+$" "" licence "${licence}")
# Each line of the licence text indented by one blank; an empty line as " .".
string(REPLACE "\n" "\n " licence "${licence}")
string(REPLACE "\n \n" "\n .\n" licence "${licence}")
string(REPLACE "\n \n" "\n .\n" licence "${licence}")
file(WRITE "${doc}/copyright"
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: quorvel\n"
  "\n"
  "Files: *\n"
  "Copyright: 2026 the Quorvel developers\n"
  "License: Expat\n"
  " ${licence}\n")
configure_file("${CPACK_QUORVEL_SOURCE_DIR}/cmake/debian/changelog" "${doc}/changelog" COPYONLY)
compress("${doc}/changelog")
file(CHMOD_RECURSE "${usr}/share" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
     DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
