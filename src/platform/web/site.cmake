# Finishes the site in SITE once its files are in place (cmake -P):
#   - index.html from the page's template, without its comments, with an
#     option of the language choice for each translation in FACTS_JSON's
#     languages (after the original, the template's first), named as its
#     catalogue PO_DIR/<code>.po names it (its Language-Team), and the name of
#     How to play's text;
#   - How to play's text, help-<hash of its content>.html, fetched when the
#     dialog first opens: help.html beside the page's template, with the
#     rules from RULES_HTML (tools/rules --html of docs/rules.md: all but
#     the parts it marks as the terminal edition's alone) and the
#     glossary written from GLOSSARY_JSON (tools/glossary --json of the
#     catalogue);
#   - facts.js from FACTS_JSON (what tipur_web_facts says of the C++ side);
#   - sw.js from its template WORKER, with the site's version (a hash of
#     every other file of the site, names and contents) and the lists of the
#     files it keeps: at once, or once a game has started (How to play's text
#     and the font's licence, help-*.html and *-licence.txt).
#   - The PC font (the site's *.woff2, named by their content) is not in those
#     lists: the worker keeps it when the page asks for it, and is told its
#     name; facts.js carries FONT_JSON (what tools/pcfont says of it) as
#     pcFont.
# The tests of the offline copy run it again, with SITE and WORKER alone, on a
# changed copy of the site: only sw.js is written anew.
cmake_minimum_required(VERSION 3.25)
foreach(var SITE WORKER)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "site.cmake needs -D${var}=...")
  endif()
endforeach()

# Text as HTML shows it literally.
function(html_text out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

if(DEFINED PAGE)
  set(entries "")
  if(DEFINED GLOSSARY_JSON AND EXISTS "${GLOSSARY_JSON}")
    file(READ "${GLOSSARY_JSON}" glossary)
    string(JSON count LENGTH "${glossary}")
    if(count GREATER 0)
      math(EXPR last "${count} - 1")
      foreach(i RANGE ${last})
        string(JSON sk GET "${glossary}" ${i} sk)
        string(JSON en GET "${glossary}" ${i} en)
        html_text(sk "${sk}")
        html_text(en "${en}")
        string(APPEND entries "    <dt lang=\"sk\">${sk}</dt><dd>${en}</dd>\n")
      endforeach()
    endif()
  endif()
  if(entries STREQUAL "")
    message(FATAL_ERROR "site.cmake: no glossary entries in ${GLOSSARY_JSON}")
  endif()
  string(REGEX REPLACE "\n$" "" entries "${entries}")
  set(options "")
  if(DEFINED FACTS_JSON)
    file(READ "${FACTS_JSON}" facts)
    string(JSON count LENGTH "${facts}" languages)
    math(EXPR last "${count} - 1")
    foreach(i RANGE 1 ${last})
      string(JSON code GET "${facts}" languages ${i})
      file(STRINGS "${PO_DIR}/${code}.po" team REGEX "^\"Language-Team: [^<\"]*[^<\" ]")
      if(NOT team MATCHES "^\"Language-Team: ([^<\"]*[^<\" ])")
        message(FATAL_ERROR "site.cmake: ${PO_DIR}/${code}.po has no Language-Team header naming the language")
      endif()
      html_text(name "${CMAKE_MATCH_1}")
      string(APPEND options "            <option value=\"${code}\" lang=\"${code}\">${name}</option>\n")
    endforeach()
  endif()
  string(REGEX REPLACE "\n$" "" options "${options}")
  if(NOT DEFINED RULES_HTML OR NOT EXISTS "${RULES_HTML}")
    message(FATAL_ERROR "site.cmake: no rules (RULES_HTML, tools/rules --html of docs/rules.md)")
  endif()
  file(READ "${RULES_HTML}" rules)
  string(REGEX REPLACE "\n$" "" rules "${rules}")
  get_filename_component(page_dir "${PAGE}" DIRECTORY)
  file(READ "${page_dir}/help.html" help)
  string(REPLACE "@RULES@" "${rules}" help "${help}")
  string(REPLACE "@GLOSSARY@" "${entries}" help "${help}")
  string(SHA256 help_sum "${help}")
  string(SUBSTRING "${help_sum}" 0 16 help_sum)
  file(GLOB old_help "${SITE}/help-*.html")
  if(old_help)
    file(REMOVE ${old_help})
  endif()
  file(WRITE "${SITE}/help-${help_sum}.html" "${help}")
  file(READ "${PAGE}" page)
  string(REPLACE "@HELP_FILE@" "help-${help_sum}.html" page "${page}")
  string(REPLACE "@LANGUAGES@" "${options}" page "${page}")
  # The template's comments are notes for its readers, not the browser's: the
  # served page goes without them, and without the line a comment stood on
  # alone.
  set(served "")
  while(TRUE)
    string(FIND "${page}" "<!--" start)
    if(start EQUAL -1)
      break()
    endif()
    string(SUBSTRING "${page}" 0 ${start} before)
    string(SUBSTRING "${page}" ${start} -1 page)
    string(FIND "${page}" "-->" stop)
    if(stop EQUAL -1)
      message(FATAL_ERROR "site.cmake: ${PAGE} has a comment without its end")
    endif()
    math(EXPR stop "${stop} + 3")
    string(SUBSTRING "${page}" ${stop} -1 page)
    if(page MATCHES "^\n" AND before MATCHES "(^|\n)([ ]*)$")
      string(LENGTH "${before}" length)
      string(LENGTH "${CMAKE_MATCH_2}" indent)
      math(EXPR length "${length} - ${indent}")
      string(SUBSTRING "${before}" 0 ${length} before)
      string(SUBSTRING "${page}" 1 -1 page)
    endif()
    string(APPEND served "${before}")
  endwhile()
  string(APPEND served "${page}")
  file(WRITE "${SITE}/index.html" "${served}")
endif()

if(DEFINED FACTS_JSON)
  file(READ "${FACTS_JSON}" facts)
  string(STRIP "${facts}" facts)
  if(DEFINED FONT_JSON)
    file(READ "${FONT_JSON}" font)
    string(STRIP "${font}" font)
    string(REGEX REPLACE "}$" ", \"pcFont\": ${font}}" facts "${facts}")
    if(NOT facts MATCHES "\"pcFont\": {")
      message(FATAL_ERROR "site.cmake: ${FACTS_JSON} is not a JSON object to add the font's facts to")
    endif()
  endif()
  file(WRITE "${SITE}/facts.js"
       "// What the C++ side defines and the page shares, written by the build (tipur_web_facts).\n"
       "var tipurFacts = ${facts};\n")
endif()

# The version: every file but the worker itself, in a fixed order.
file(GLOB files RELATIVE "${SITE}" "${SITE}/*")
list(REMOVE_ITEM files sw.js)
list(SORT files)
file(GLOB fonts RELATIVE "${SITE}" "${SITE}/*.woff2")
list(SORT fonts)
set(digest "")
# What a game can do without at its start, kept once it has started.
file(GLOB later RELATIVE "${SITE}" "${SITE}/help-*.html" "${SITE}/*-licence.txt")
set(listed "'./'")
set(fonts_listed "")
set(later_listed "")
foreach(file ${files})
  file(SHA256 "${SITE}/${file}" sum)
  string(APPEND digest "${file} ${sum}\n")
  if(file IN_LIST fonts)
    list(APPEND fonts_listed "'${file}'")
  elseif(file IN_LIST later)
    list(APPEND later_listed "'${file}'")
  elseif(NOT file STREQUAL "index.html")
    string(APPEND listed ", '${file}'")
  endif()
endforeach()
list(JOIN fonts_listed ", " fonts_listed)
list(JOIN later_listed ", " later_listed)
string(SHA256 version "${digest}")
string(SUBSTRING "${version}" 0 16 version)
file(READ "${WORKER}" worker)
string(REPLACE "@VERSION@" "${version}" worker "${worker}")
string(REPLACE "/* @FILES@ */" "${listed}" worker "${worker}")
string(REPLACE "/* @FONTS@ */" "${fonts_listed}" worker "${worker}")
string(REPLACE "/* @LATER@ */" "${later_listed}" worker "${worker}")
file(WRITE "${SITE}/sw.js" "${worker}")
