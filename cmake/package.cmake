# The shipping package, installed with `--component package`: Ampleform.asi and
# ampleform-tool.exe at the top, the data folder's shipped files under Ampleform/ (the folder the
# player puts next to the DLL) and README.txt for players.
#
# Text for players ends its lines in CR LF, since players open it in Notepad:
# README.txt and the data folder's *.txt files are made so from their sources
# (where @NAME@ stands for the CMake variable, e.g. @PROJECT_VERSION@). Every
# other data file ships byte for byte as committed, since the plug-in's file
# formats fix those bytes.

install(TARGETS ampleform ampleform_tool RUNTIME DESTINATION . COMPONENT package)

# Makes a CR LF copy of a text file in the build tree and installs it at the
# given path in the package.
function(install_player_text source package_path)
    set(copy ${CMAKE_BINARY_DIR}/package/${package_path})
    configure_file(${source} ${copy} @ONLY NEWLINE_STYLE CRLF)
    cmake_path(GET package_path PARENT_PATH folder)
    install(FILES ${copy} DESTINATION ./${folder} COMPONENT package)
endfunction()

install_player_text(${CMAKE_CURRENT_LIST_DIR}/player_readme.txt.in README.txt)

set(data_source ${CMAKE_SOURCE_DIR}/data)
file(GLOB_RECURSE shipped_data RELATIVE ${data_source} CONFIGURE_DEPENDS ${data_source}/*)
foreach(file IN LISTS shipped_data)
    if(file MATCHES "\\.txt$")
        install_player_text(${data_source}/${file} Ampleform/${file})
    else()
        cmake_path(GET file PARENT_PATH folder)
        install(FILES ${data_source}/${file} DESTINATION Ampleform/${folder} COMPONENT package)
    endif()
endforeach()
