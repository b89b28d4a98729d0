# Writes one C++ source and header holding every given file as a byte array,
# with the lookup functions of JUCE's binary data:
#
#   cmake -DNAMESPACE=Ns -DHEADER=out.h -DHEADER_NAME=out.h -DSOURCE=out.cpp -DFILES=a|b -P EmbedFiles.cmake
#
# Each file is named after its file name with "." turned into "_" and other
# characters that are not letters, digits or "_" dropped ("Inter-Bold.otf" is
# InterBold_otf, a leading digit gets a "_"). One source per group keeps the
# build to a single compile however many images there are.

function(embedded_name out file)
    get_filename_component(name "${file}" NAME)
    string(REPLACE "." "_" name "${name}")
    string(REGEX REPLACE "[^A-Za-z0-9_]" "" name "${name}")
    if(name MATCHES "^[0-9]")
        set(name "_${name}")
    endif()
    set(${out} "${name}" PARENT_SCOPE)
endfunction()

string(REPLACE "|" ";" FILES "${FILES}")
set(header "#pragma once\n\nnamespace ${NAMESPACE}\n{\n")
set(source "#include \"${HEADER_NAME}\"\n\n#include <cstring>\n\nnamespace ${NAMESPACE}\n{\n")
set(names "")
set(originals "")
set(lookup "")
set(count 0)
foreach(file IN LISTS FILES)
    embedded_name(name "${file}")
    get_filename_component(original "${file}" NAME)
    file(READ "${file}" hex HEX)
    string(LENGTH "${hex}" hexLength)
    math(EXPR size "${hexLength} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(APPEND source "static const unsigned char data_${count}[] = { ${bytes}0 };\n")
    string(APPEND source "const char* ${name} = (const char*) data_${count};\n\n")
    string(APPEND header "    extern const char* ${name};\n    const int ${name}Size = ${size};\n\n")
    string(APPEND names "    \"${name}\",\n")
    string(APPEND originals "    \"${original}\",\n")
    string(APPEND lookup "    if (std::strcmp (resourceNameUTF8, \"${name}\") == 0) { numBytes = ${size}; return ${name}; }\n")
    math(EXPR count "${count} + 1")
endforeach()

string(APPEND header "    const int namedResourceListSize = ${count};\n")
string(APPEND header "    extern const char* namedResourceList[];\n    extern const char* originalFilenames[];\n")
string(APPEND header "    const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes);\n")
string(APPEND header "    const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8);\n}\n")

string(APPEND source "const char* namedResourceList[] = {\n${names}    nullptr\n};\n\n")
string(APPEND source "const char* originalFilenames[] = {\n${originals}    nullptr\n};\n\n")
string(APPEND source "const char* getNamedResource (const char* resourceNameUTF8, int& numBytes)\n{\n${lookup}    numBytes = 0;\n    return nullptr;\n}\n\n")
string(APPEND source "const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8)\n{\n")
string(APPEND source "    for (int i = 0; i < namedResourceListSize; ++i)\n")
string(APPEND source "        if (std::strcmp (namedResourceList[i], resourceNameUTF8) == 0)\n            return originalFilenames[i];\n")
string(APPEND source "    return nullptr;\n}\n}\n")

# Rewrite only on change, so that an unchanged group is not compiled again.
foreach(pair "HEADER;header" "SOURCE;source")
    list(GET pair 0 var)
    list(GET pair 1 content)
    set(old "")
    if(EXISTS "${${var}}")
        file(READ "${${var}}" old)
    endif()
    if(NOT old STREQUAL "${${content}}")
        file(WRITE "${${var}}" "${${content}}")
    endif()
endforeach()
