# The Depends of a cross-built Debian package, worked out when cpack runs
# (CPACK_PROJECT_CONFIG_FILE), from the built programs themselves.
#
# dpkg-shlibdeps cannot read the cross libraries of Debian's cross toolchains,
# and their packages hold no symbols file for libc and libstdc++.  What it
# would find is read here instead: each library a program needs and the
# newest symbol version it needs of it (readelf -V), and that version's
# Debian release in the library's symbols file: that of the target's own
# package where the machine has it (multiarch), else the cross package's,
# else that of the build machine's own package (the symbol versions and the
# releases that brought them are the same on every architecture).
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

# The Debian package of each library a program of this project may need.
set(package_of_libc.so.6 libc6)
set(package_of_libm.so.6 libc6)
set(package_of_ld-linux-armhf.so.3 libc6)
set(package_of_ld-linux-aarch64.so.1 libc6)
set(package_of_libgcc_s.so.1 libgcc-s1)
set(package_of_libstdc++.so.6 libstdc++6)

execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE build_architecture
  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "deb-depends: dpkg --print-architecture failed")
endif()

# release_of(PACKAGE NODE RESULT): the release of PACKAGE that brought the symbol version NODE.
function(release_of package node result)
  foreach(candidate ${package}:${CPACK_TABRIK_DEB_ARCHITECTURE} ${package}-${CPACK_TABRIK_DEB_ARCHITECTURE}-cross
                    ${package}:${build_architecture})
    execute_process(COMMAND dpkg-query --control-path ${candidate} symbols
      OUTPUT_VARIABLE symbols_file OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT symbols_file)
      continue()
    endif()
    string(REPLACE "." "\\." pattern ${node})
    file(STRINGS ${symbols_file} lines REGEX "^ ${pattern}@${pattern} ")
    if(lines)
      list(GET lines 0 line)
      string(REGEX REPLACE "^ [^ ]+ ([^ ]+).*$" "\\1" release "${line}")
      set(${result} ${release} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "deb-depends: no symbols file of ${package} names the symbol version ${node}")
endfunction()

set(packages "")
foreach(program IN LISTS CPACK_TABRIK_PROGRAMS)
  execute_process(COMMAND ${CPACK_TABRIK_READELF} -d -V -W ${program} OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "deb-depends: ${CPACK_TABRIK_READELF} cannot read ${program}: build it first")
  endif()
  # Every library needed, even one of whose symbols no version is asked.
  string(REGEX MATCHALL "\\(NEEDED\\)[^[]*\\[[^]]+\\]" needed "${listing}")
  foreach(entry IN LISTS needed)
    string(REGEX REPLACE "^.*\\[(.+)\\]$" "\\1" library "${entry}")
    set(package ${package_of_${library}})
    if(NOT package)
      message(FATAL_ERROR "deb-depends: ${program} needs ${library}, of no package known here")
    endif()
    list(APPEND packages ${package})
  endforeach()
  # The versions needed, library by library, in the section that follows this heading.
  string(REGEX REPLACE "^.*Version needs section" "" listing "${listing}")
  string(REGEX MATCHALL "(File|Name): [^ \n]+" entries "${listing}")
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^File: (.+)$")
      set(package ${package_of_${CMAKE_MATCH_1}})
      continue()
    endif()
    string(REGEX REPLACE "^Name: " "" node ${entry})
    release_of(${package} ${node} release)
    if(NOT DEFINED newest_${package})
      set(newest_${package} ${release})
    else()
      execute_process(COMMAND dpkg --compare-versions ${release} gt ${newest_${package}} RESULT_VARIABLE older)
      if(NOT older)
        set(newest_${package} ${release})
      endif()
    endif()
  endforeach()
endforeach()

list(REMOVE_DUPLICATES packages)
list(SORT packages)
set(depends "")
foreach(package IN LISTS packages)
  if(DEFINED newest_${package})
    list(APPEND depends "${package} (>= ${newest_${package}})")
  else()
    list(APPEND depends ${package})
  endif()
endforeach()
string(REPLACE ";" ", " CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}")
message(STATUS "deb-depends: ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
