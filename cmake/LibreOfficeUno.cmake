# LibreOffice's C++ UNO API: the URE libraries and the C++ headers that cppumaker generates
# from the office's type libraries at build time. Defines the target korvo::uno.
#
# Code that uses another office interface appends its type names to KORVO_UNO_TYPES before
# this file is included; the types they depend on are generated with them.

set(KORVO_OFFICE_PROGRAM_DIR /usr/lib/libreoffice/program
    CACHE PATH "LibreOffice's program folder (URE libraries and type libraries)")
set(KORVO_OFFICE_SDK_DIR /usr/lib/libreoffice/sdk
    CACHE PATH "LibreOffice's SDK folder (cppumaker and link libraries)")

set(korvo_uno_complete TRUE)
find_program(KORVO_CPPUMAKER cppumaker PATHS ${KORVO_OFFICE_SDK_DIR}/bin NO_DEFAULT_PATH)
find_path(KORVO_UNO_INCLUDE_DIR sal/config.h PATHS /usr/include/libreoffice NO_DEFAULT_PATH)
if(NOT KORVO_CPPUMAKER OR NOT KORVO_UNO_INCLUDE_DIR)
    set(korvo_uno_complete FALSE)
endif()
set(KORVO_UNO_TYPE_LIBRARIES
    ${KORVO_OFFICE_PROGRAM_DIR}/types.rdb ${KORVO_OFFICE_PROGRAM_DIR}/types/offapi.rdb)
foreach(file IN LISTS KORVO_UNO_TYPE_LIBRARIES)
    if(NOT EXISTS ${file})
        set(korvo_uno_complete FALSE)
    endif()
endforeach()
set(KORVO_UNO_LIBRARIES)
foreach(name uno_cppuhelpergcc3 uno_cppu uno_salhelpergcc3 uno_sal)
    find_library(KORVO_UNO_LIBRARY_${name} ${name}
        PATHS ${KORVO_OFFICE_SDK_DIR}/lib NO_DEFAULT_PATH)
    if(NOT KORVO_UNO_LIBRARY_${name})
        set(korvo_uno_complete FALSE)
    endif()
    list(APPEND KORVO_UNO_LIBRARIES ${KORVO_UNO_LIBRARY_${name}})
endforeach()
if(NOT korvo_uno_complete)
    message(FATAL_ERROR "LibreOffice's UNO SDK was not found: install the Debian packages "
        "libreoffice-dev, libreoffice-writer-nogui and libreoffice-calc-nogui.")
endif()

list(APPEND KORVO_UNO_TYPES
    # not pulled in as dependencies of the others
    com.sun.star.uno.DeploymentException
    com.sun.star.lang.DisposedException
    com.sun.star.uno.XComponentContext
    com.sun.star.uno.XWeak
    com.sun.star.lang.XTypeProvider
    com.sun.star.uno.XAggregation
    com.sun.star.lang.XComponent
    com.sun.star.lang.IllegalArgumentException
    com.sun.star.connection.Connector
    com.sun.star.connection.NoConnectException
    com.sun.star.bridge.BridgeFactory
    com.sun.star.frame.Desktop
    com.sun.star.frame.XModel
    com.sun.star.frame.XStorable
    com.sun.star.util.XCloseable
    com.sun.star.beans.PropertyValue
    com.sun.star.task.XInteractionHandler
    com.sun.star.task.XInteractionAbort
    com.sun.star.document.MacroExecMode
    com.sun.star.document.UpdateDocMode
    com.sun.star.io.IOException)
# Workbooks (spreadsheet documents)
list(APPEND KORVO_UNO_TYPES
    com.sun.star.sheet.XSpreadsheetDocument
    com.sun.star.sheet.XSpreadsheets
    com.sun.star.sheet.XSpreadsheet
    com.sun.star.container.XIndexAccess
    com.sun.star.container.XNamed
    com.sun.star.sheet.XSheetCellCursor
    com.sun.star.sheet.XUsedAreaCursor
    com.sun.star.sheet.XCellRangeAddressable
    com.sun.star.sheet.XCellRangeData
    com.sun.star.table.XCell
    com.sun.star.text.XTextRange)
list(REMOVE_DUPLICATES KORVO_UNO_TYPES)
list(TRANSFORM KORVO_UNO_TYPES PREPEND -T OUTPUT_VARIABLE korvo_uno_type_options)

set(KORVO_UNO_HEADER_DIR ${CMAKE_BINARY_DIR}/generated/uno)
set(korvo_uno_stamp ${KORVO_UNO_HEADER_DIR}/headers.stamp)
add_custom_command(
    OUTPUT ${korvo_uno_stamp}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KORVO_UNO_HEADER_DIR}
    # -O wants an absolute folder
    COMMAND ${KORVO_CPPUMAKER} -Gc -O${KORVO_UNO_HEADER_DIR} ${korvo_uno_type_options}
        ${KORVO_UNO_TYPE_LIBRARIES}
    COMMAND ${CMAKE_COMMAND} -E touch ${korvo_uno_stamp}
    DEPENDS ${KORVO_UNO_TYPE_LIBRARIES} ${CMAKE_CURRENT_LIST_FILE}
    COMMENT "Generating the LibreOffice UNO headers"
    VERBATIM)
add_custom_target(korvo_uno_headers DEPENDS ${korvo_uno_stamp})

add_library(korvo_uno INTERFACE)
add_library(korvo::uno ALIAS korvo_uno)
# SYSTEM: the office headers are not warning-free under -Wall -Wextra.
target_include_directories(korvo_uno SYSTEM INTERFACE
    ${KORVO_UNO_HEADER_DIR} ${KORVO_UNO_INCLUDE_DIR})
target_compile_definitions(korvo_uno INTERFACE
    LINUX UNX CPPU_ENV=gcc3 KORVO_OFFICE_PROGRAM_DIR="${KORVO_OFFICE_PROGRAM_DIR}")
target_link_libraries(korvo_uno INTERFACE ${KORVO_UNO_LIBRARIES})
target_link_options(korvo_uno INTERFACE
    "LINKER:-rpath-link,${KORVO_OFFICE_PROGRAM_DIR}" "LINKER:-rpath,${KORVO_OFFICE_PROGRAM_DIR}")
# Whatever links korvo::uno compiles only after the headers exist.
add_dependencies(korvo_uno korvo_uno_headers)
