# The built-in design files, included by the model folder. krs_krsmodgen writes the seven files
# from the values in krsmodgen.cpp; they are compiled into krs_model as the resources
# ":/krsmods/krsmod_<name>" (Q_INIT_RESOURCE(krs_krsmods) before use).
add_executable(krs_krsmodgen ${CMAKE_CURRENT_LIST_DIR}/krsmodgen.cpp)
set_target_properties(krs_krsmodgen PROPERTIES AUTOMOC OFF AUTORCC OFF AUTOUIC OFF)
target_link_libraries(krs_krsmodgen PRIVATE Qt5::Core) # for the toolkit key numbers

set(_krsmod_dir ${CMAKE_CURRENT_BINARY_DIR}/krsmods)
set(_krsmod_files)
set(_qrc_entries)
foreach(_name krscon design color font button icon keys)
    list(APPEND _krsmod_files ${_krsmod_dir}/krsmod_${_name})
    string(APPEND _qrc_entries "        <file alias=\"krsmod_${_name}\">${_krsmod_dir}/krsmod_${_name}</file>\n")
endforeach()
add_custom_command(OUTPUT ${_krsmod_files}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_krsmod_dir}
    COMMAND krs_krsmodgen ${_krsmod_dir}
    DEPENDS krs_krsmodgen
    COMMENT "Generating the built-in design files"
    VERBATIM)

set(_qrc ${CMAKE_CURRENT_BINARY_DIR}/krs_krsmods.qrc)
file(CONFIGURE OUTPUT ${_qrc} CONTENT
"<!DOCTYPE RCC><RCC version=\"1.0\">
    <qresource prefix=\"/krsmods\">
${_qrc_entries}    </qresource>
</RCC>
")

set(_qrc_cpp ${CMAKE_CURRENT_BINARY_DIR}/qrc_krs_krsmods.cpp)
add_custom_command(OUTPUT ${_qrc_cpp}
    COMMAND Qt5::rcc --name krs_krsmods --output ${_qrc_cpp} ${_qrc}
    DEPENDS ${_qrc} ${_krsmod_files}
    COMMENT "Compiling the built-in design files into a resource"
    VERBATIM)
set_source_files_properties(${_qrc_cpp} PROPERTIES SKIP_AUTOGEN ON SKIP_PRECOMPILE_HEADERS ON)
target_sources(krs_model PRIVATE ${_qrc_cpp})
