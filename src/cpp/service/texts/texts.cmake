# The built-in text tables, included by the service folder. Each <table>_<lang>.txt beside this
# file is the readable source of one table in one language; krs_ptsgen turns it into the table
# file, and the files are compiled into krs_service as the resources ":/pts/<table>.pts<digit>"
# (digit 1 German, 4 English).
add_executable(krs_ptsgen ${CMAKE_CURRENT_LIST_DIR}/ptsgen.cpp)
set_target_properties(krs_ptsgen PROPERTIES AUTOMOC OFF AUTORCC OFF AUTOUIC OFF)

set(_pts_dir ${CMAKE_CURRENT_BINARY_DIR}/texts)
set(_pts_files)
set(_qrc_entries)
foreach(_table qtkrs veltc zwcc krs_editor)
    foreach(_lang de en)
        if(_lang STREQUAL "de")
            set(_digit 1)
        else()
            set(_digit 4)
        endif()
        set(_source ${CMAKE_CURRENT_LIST_DIR}/${_table}_${_lang}.txt)
        set(_output ${_pts_dir}/${_table}.pts${_digit})
        add_custom_command(OUTPUT ${_output}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${_pts_dir}
            COMMAND krs_ptsgen ${_source} ${_output}
            DEPENDS krs_ptsgen ${_source}
            COMMENT "Generating text table ${_table}.pts${_digit}"
            VERBATIM)
        list(APPEND _pts_files ${_output})
        string(APPEND _qrc_entries "        <file alias=\"${_table}.pts${_digit}\">${_output}</file>\n")
    endforeach()
endforeach()

set(_qrc ${CMAKE_CURRENT_BINARY_DIR}/krs_texts.qrc)
file(CONFIGURE OUTPUT ${_qrc} CONTENT
"<!DOCTYPE RCC><RCC version=\"1.0\">
    <qresource prefix=\"/pts\">
${_qrc_entries}    </qresource>
</RCC>
")

set(_qrc_cpp ${CMAKE_CURRENT_BINARY_DIR}/qrc_krs_texts.cpp)
add_custom_command(OUTPUT ${_qrc_cpp}
    COMMAND Qt5::rcc --name krs_texts --output ${_qrc_cpp} ${_qrc}
    DEPENDS ${_qrc} ${_pts_files}
    COMMENT "Compiling the text tables into a resource"
    VERBATIM)
set_source_files_properties(${_qrc_cpp} PROPERTIES SKIP_AUTOGEN ON SKIP_PRECOMPILE_HEADERS ON)
target_sources(krs_service PRIVATE ${_qrc_cpp})
