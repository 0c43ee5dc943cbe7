# Shared build rules: warnings, ccache, sanitizers, and the per-folder library helper.
# How the build is kept fast is explained in the README ("Keeping the build fast").

find_program(KRS_CCACHE ccache)
if(KRS_CCACHE)
    # Paths are hashed relative to the checkout, so every clone and build folder shares one cache.
    set(_krs_launcher ${CMAKE_COMMAND} -E env
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=true CCACHE_DEPEND=true ${KRS_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${_krs_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${_krs_launcher})
endif()

add_compile_options(-Wall -Wextra)

# lld links a test program in a fifth of the time GNU ld takes; every test program is linked.
find_program(KRS_LLD ld.lld)
if(KRS_LLD)
    add_link_options(-fuse-ld=lld)
endif()

if(KRS_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KRS_FUZZ needs clang: -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
endif()
if(KRS_SANITIZE OR KRS_FUZZ)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(KRS_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()
# Sanitizer reports and backtraces need file and line, not variables: full debug information made
# the sanitizer build's objects five times larger and its links the slowest step, and costs the
# normal build a fifth of its compile.
if(KRS_LINE_TABLES OR KRS_SANITIZE OR KRS_FUZZ)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        add_compile_options(-gline-tables-only)
    else()
        add_compile_options(-g1)
    endif()
endif()
if(KRS_FUZZ)
    # Coverage for libFuzzer in every object; only the fuzz executables link the fuzzer main,
    # the tests of the same build run with the hooks' empty defaults.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

set(KRS_SRC_ROOT ${PROJECT_SOURCE_DIR}/src/cpp)
# Print support and multimedia are linked only by the modules the program loads on first use.
set(KRS_QT_LIBS Qt5::Core Qt5::Gui Qt5::Widgets Qt5::Network Qt5::Svg)
if(KRS_SHARED)
    set(KRS_LIBRARY_TYPE SHARED)
else()
    set(KRS_LIBRARY_TYPE STATIC)
endif()

# Everything a program of the project links to get the client's code: the library krs_code,
# made of every folder's objects (see krs_finish_libraries).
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

# A folder's sources compiled in batches of eight: each batch parses Qt's headers once instead of
# eight times, which more than halves the CPU time of these folders. The batch files include the
# sources by paths relative to src/cpp, so they are the same in every checkout and the compiler
# cache serves them across clones (CMake's own unity files name absolute paths). A file-local
# name must not repeat another batched file's of the same folder; a folder may name sources that
# compile alone (see krs_folder_library).
option(KRS_UNITY "Compile the client's folders in batches" ON)
set(KRS_UNITY_BATCH 8)

function(krs_unity_sources name cpp out)
    list(SORT cpp)
    list(LENGTH cpp _count)
    set(_batches "")
    set(_index 0)
    set(_content "")
    set(_in_batch 0)
    foreach(_file IN LISTS cpp)
        file(RELATIVE_PATH _relative ${KRS_SRC_ROOT} ${_file})
        string(APPEND _content "#include \"${_relative}\"\n")
        math(EXPR _in_batch "${_in_batch} + 1")
        math(EXPR _index "${_index} + 1")
        if(_in_batch EQUAL KRS_UNITY_BATCH OR _index EQUAL _count)
            list(LENGTH _batches _number)
            set(_batch ${CMAKE_CURRENT_BINARY_DIR}/${name}_batch${_number}.cpp)
            file(CONFIGURE OUTPUT ${_batch} CONTENT "${_content}" @ONLY)
            list(APPEND _batches ${_batch})
            set(_content "")
            set(_in_batch 0)
        endif()
    endforeach()
    set(${out} ${_batches} PARENT_SCOPE)
endfunction()

# krs_folder_library(<name> [ALONE <file.cpp>...] [ROOMS <folder>...]): the objects of every
# source in the current folder (not its sub-folders), or with ROOMS of every source in those
# sub-folders, each room compiled in batches of its own. Sources are picked up by glob so a new
# class pair needs no edit here. The sources named after ALONE compile one by one, outside the
# batches. The rooms make one target: a target per room cost each its own AUTOMOC run and moc
# compilation, which made the view's cold build slower.
function(krs_folder_library name)
    cmake_parse_arguments(PARSE_ARGV 1 _arg "" "" "ALONE;ROOMS")
    set(_folders ${CMAKE_CURRENT_SOURCE_DIR})
    if(_arg_ROOMS)
        list(TRANSFORM _arg_ROOMS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE _folders)
    endif()
    set(_srcs "")
    set(_cpp "")
    foreach(_folder IN LISTS _folders)
        file(GLOB _folder_srcs CONFIGURE_DEPENDS ${_folder}/*.cpp ${_folder}/*.h ${_folder}/*.qrc)
        list(FILTER _folder_srcs EXCLUDE REGEX "/main\\.cpp$")
        set(_folder_cpp ${_folder_srcs})
        list(FILTER _folder_cpp INCLUDE REGEX "\\.cpp$")
        list(APPEND _srcs ${_folder_srcs})
        list(APPEND _cpp ${_folder_cpp})
    endforeach()
    if(NOT _cpp)
        return()  # a folder without sources yet
    endif()
    set(_compiled ${_srcs})
    if(KRS_UNITY)
        list(TRANSFORM _arg_ALONE PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
        foreach(_alone IN LISTS _arg_ALONE)
            if(NOT _alone IN_LIST _cpp)
                message(FATAL_ERROR "${name}: ${_alone}, to compile alone, is not in the folder")
            endif()
        endforeach()
        foreach(_folder IN LISTS _folders)
            set(_batch_name ${name})
            if(_arg_ROOMS)
                get_filename_component(_room ${_folder} NAME)
                set(_batch_name ${name}_${_room})
            endif()
            set(_folder_cpp "")
            foreach(_file IN LISTS _cpp)
                get_filename_component(_dir ${_file} DIRECTORY)
                if(_dir STREQUAL _folder AND NOT _file IN_LIST _arg_ALONE)
                    list(APPEND _folder_cpp ${_file})
                endif()
            endforeach()
            if(_folder_cpp)
                krs_unity_sources(${_batch_name} "${_folder_cpp}" _batches)
                set_source_files_properties(${_folder_cpp} PROPERTIES HEADER_FILE_ONLY ON)
                list(APPEND _compiled ${_batches})
            endif()
        endforeach()
    endif()
    add_library(${name} OBJECT ${_compiled})
    krs_rerun_automoc_on_new_files(${name} "${_srcs}")
    target_include_directories(${name} PUBLIC ${KRS_SRC_ROOT})
    target_link_libraries(${name} PUBLIC ${KRS_QT_LIBS} zw ZLIB::ZLIB)
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    set_property(GLOBAL APPEND PROPERTY KRS_FOLDER_LIBRARIES ${name})
endfunction()

# Called once after every folder library exists: one library of all folders' objects, so the
# folders may call each other freely, shared in test builds so that each test program links
# in a moment.
function(krs_finish_libraries)
    get_property(_libs GLOBAL PROPERTY KRS_FOLDER_LIBRARIES)
    add_library(krs_code ${KRS_LIBRARY_TYPE})
    set_target_properties(krs_code PROPERTIES LINKER_LANGUAGE CXX)
    # Linked directly, object libraries give their objects; their own link dependencies
    # (Qt, zlib, zw, whatever a folder adds) pass on to the programs.
    target_link_libraries(krs_code PRIVATE ${_libs})
    target_link_libraries(krs_libs INTERFACE krs_code zw ZLIB::ZLIB ${KRS_QT_LIBS})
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
