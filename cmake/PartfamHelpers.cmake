# Shared set-up for every target of the project.

function(partfam_warnings target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(PARTFAM_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
endfunction()

if(PARTFAM_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# A library target of ours: namespaced alias, include directories for build and install,
# hidden visibility with the export macro, installed into the exported set.
function(partfam_library target alias)
  add_library(${alias} ALIAS ${target})
  target_compile_features(${target} PUBLIC cxx_std_17)
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})
  target_compile_definitions(${target} PRIVATE PARTFAM_BUILDING)
  if(BUILD_SHARED_LIBS)
    target_compile_definitions(${target} PUBLIC PARTFAM_SHARED)
  endif()
  partfam_warnings(${target})
  # Calls from the library into its own exported functions bind inside the library (no detour
  # through the symbol table, and the compiler may inline them): nothing outside is meant to
  # replace them.
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -fno-semantic-interposition)
    if(BUILD_SHARED_LIBS AND NOT APPLE AND NOT WIN32)
      target_link_options(${target} PRIVATE -Wl,-Bsymbolic-functions)
    endif()
  endif()
  if(DEFINED PARTFAM_LIBRARY_INSTALL_RPATH)
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "${PARTFAM_LIBRARY_INSTALL_RPATH}")
  endif()
  install(TARGETS ${target} EXPORT partfam-targets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# lib/pkgconfig/<name>.pc for a library target named <name> (dashes become underscores
# in the library file name). `requires` are needed only to link statically; an optional
# fourth argument lists packages whose headers and symbols a user of <name> needs too.
# The prefix is filled in at install time, so `cmake --install --prefix DIR` gets DIR.
function(partfam_pkgconfig name description requires)
  string(REPLACE "-" "_" libname ${name})
  set(PC_NAME ${name})
  set(PC_DESCRIPTION ${description})
  set(PC_REQUIRES_PRIVATE ${requires})
  set(PC_REQUIRES "")
  if(ARGC GREATER 3)
    set(PC_REQUIRES ${ARGV3})
  endif()
  set(PC_LIBNAME ${libname})
  set(PC_CFLAGS "")
  if(BUILD_SHARED_LIBS)
    set(PC_CFLAGS "-DPARTFAM_SHARED")
  endif()
  set(PC_PREFIX "@PC_INSTALL_PREFIX@")
  foreach(dir LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
      set(PC_${dir} "${CMAKE_INSTALL_${dir}}")
    else()
      set(PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
    endif()
  endforeach()
  set(template ${PROJECT_BINARY_DIR}/${name}.pc.in)
  set(pcfile ${PROJECT_BINARY_DIR}/${name}.pc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/partfam.pc.in ${template} @ONLY)
  install(CODE "set(PC_INSTALL_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
configure_file(\"${template}\" \"${pcfile}\" @ONLY)")
  install(FILES ${pcfile} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()
