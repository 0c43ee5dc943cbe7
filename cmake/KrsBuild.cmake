# Shared build rules: warnings, ccache, sanitizers, and the per-folder library helper.

find_program(KRS_CCACHE ccache)
if(KRS_CCACHE)
    # Precompiled headers defeat ccache unless it is told to be sloppy about them. Paths are
    # hashed relative to the checkout, so every clone and build folder shares one cache.
    set(_krs_launcher ${CMAKE_COMMAND} -E env
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=true ${KRS_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${_krs_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${_krs_launcher})
endif()

add_compile_options(-Wall -Wextra)

if(KRS_FUZZ)
    # Everything is instrumented for coverage; only the fuzz executables link the fuzzer main.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
elseif(KRS_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(KRS_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

set(KRS_SRC_ROOT ${PROJECT_SOURCE_DIR}/src/cpp)
set(KRS_QT_LIBS Qt5::Core Qt5::Gui Qt5::Widgets Qt5::Network Qt5::Svg Qt5::PrintSupport Qt5::Multimedia)

# All C++ libraries of the program, linked as one group: the folders call each other
# (the context knows the models, the models know the context), which static libraries
# only resolve when the linker rescans them.
add_library(krs_libs INTERFACE)

# AUTOMOC reruns only when a file it has seen changes, so a class pair added to a globbed folder
# would stay without its moc code in an existing build. When the target's file list changed,
# drop AUTOMOC's stamp so that it runs again.
function(krs_rerun_automoc_on_new_files name srcs)
    set(_list_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_files.txt)
    set(_old_list "")
    if(EXISTS ${_list_file})
        file(READ ${_list_file} _old_list)
    endif()
    if(NOT _old_list STREQUAL "${srcs}")
        file(WRITE ${_list_file} "${srcs}")
        file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp)
    endif()
endfunction()

# krs_folder_library(<name>): a static library of every source in the current folder
# (not its sub-folders). Sources are picked up by glob so a new class pair needs no edit here.
function(krs_folder_library name)
    file(GLOB _srcs CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    list(FILTER _srcs EXCLUDE REGEX "/main\\.cpp$")
    set(_cpp ${_srcs})
    list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
    if(NOT _cpp)
        return()  # a folder without sources yet
    endif()
    add_library(${name} STATIC ${_srcs})
    krs_rerun_automoc_on_new_files(${name} "${_srcs}")
    target_include_directories(${name} PUBLIC ${KRS_SRC_ROOT})
    target_link_libraries(${name} PUBLIC ${KRS_QT_LIBS} zw ZLIB::ZLIB)
    target_precompile_headers(${name} REUSE_FROM krs_pch)
    set_property(GLOBAL APPEND PROPERTY KRS_FOLDER_LIBRARIES ${name})
endfunction()

# Called once after every folder library exists.
function(krs_finish_libraries)
    get_property(_libs GLOBAL PROPERTY KRS_FOLDER_LIBRARIES)
    if(_libs)
        list(JOIN _libs "," _joined)
        target_link_libraries(krs_libs INTERFACE "$<LINK_GROUP:RESCAN,${_joined}>")
    endif()
    target_link_libraries(krs_libs INTERFACE zw ZLIB::ZLIB ${KRS_QT_LIBS})
    target_include_directories(krs_libs INTERFACE ${KRS_SRC_ROOT})
endfunction()

# libgcrypt serves tests and benchmarks as an independent oracle for our cipher; the program
# never links it. A test or benchmark gets it when its source includes <gcrypt.h>.
function(krs_link_gcrypt_if_used target source)
    file(STRINGS ${source} _uses REGEX "#include <gcrypt.h>")
    if(_uses)
        find_package(PkgConfig REQUIRED)
        pkg_check_modules(KRS_GCRYPT REQUIRED IMPORTED_TARGET GLOBAL libgcrypt)
        target_link_libraries(${target} PRIVATE PkgConfig::KRS_GCRYPT)
    endif()
endfunction()
