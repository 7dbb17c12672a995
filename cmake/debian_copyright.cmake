# Writes the copyright file of the Debian package, in Debian's machine-readable
# format, from LICENSE: its "Copyright (c) ..." line and the license text after
# it. The text is that of the MIT license, which the format names Expat.
# debian_copyright(LICENSE_FILE OUTPUT_FILE)
function(debian_copyright license output)
    file(READ "${license}" text)
    if(NOT text MATCHES "Copyright \\(c\\) ([^\n]*)\n\n(.*)$")
        message(FATAL_ERROR "${license}: no line \"Copyright (c) ...\" before the license text")
    endif()
    set(holder "${CMAKE_MATCH_1}")
    string(STRIP "${CMAKE_MATCH_2}" body)
    # Each line indented by one space; an empty line is " .".
    string(REPLACE "\n" "\n " body " ${body}")
    string(REGEX REPLACE "\n [ \t]*\n" "\n .\n" body "${body}")
    string(REGEX REPLACE "\n [ \t]*\n" "\n .\n" body "${body}")
    file(WRITE "${output}"
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
        "Upstream-Name: Orbshade\n"
        "\n"
        "Files: *\n"
        "Copyright: ${holder}\n"
        "License: Expat\n"
        "${body}\n")
endfunction()
