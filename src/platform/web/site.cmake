# Finishes the site in SITE once its files are in place (cmake -P):
#   - index.html from the page's template, with the How to play rules from
#     RULES_HTML (tools/rules --html of docs/rules.md) and the glossary
#     written from GLOSSARY_JSON (tools/glossary --json of the catalogue);
#   - facts.js from FACTS_JSON (what tipur_web_facts says of the C++ side);
#   - sw.js from its template, with the site's version (a hash of every other
#     file of the site, names and contents) and the list of files it keeps.
# The test of the offline copy runs it again on a changed copy of the site.
cmake_minimum_required(VERSION 3.25)
foreach(var SITE)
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
        string(APPEND entries "        <dt lang=\"sk\">${sk}</dt><dd>${en}</dd>\n")
      endforeach()
    endif()
  endif()
  if(entries STREQUAL "")
    message(FATAL_ERROR "site.cmake: no glossary entries in ${GLOSSARY_JSON}")
  endif()
  string(REGEX REPLACE "\n$" "" entries "${entries}")
  if(NOT DEFINED RULES_HTML OR NOT EXISTS "${RULES_HTML}")
    message(FATAL_ERROR "site.cmake: no rules (RULES_HTML, tools/rules --html of docs/rules.md)")
  endif()
  file(READ "${RULES_HTML}" rules)
  string(REGEX REPLACE "\n$" "" rules "${rules}")
  file(READ "${PAGE}" page)
  string(REPLACE "@RULES@" "${rules}" page "${page}")
  string(REPLACE "@GLOSSARY@" "${entries}" page "${page}")
  file(WRITE "${SITE}/index.html" "${page}")
endif()

if(DEFINED FACTS_JSON)
  file(READ "${FACTS_JSON}" facts)
  string(STRIP "${facts}" facts)
  file(WRITE "${SITE}/facts.js"
       "// What the C++ side defines and the page shares, written by the build (tipur_web_facts).\n"
       "var tipurFacts = ${facts};\n")
endif()

# The version: every file but the worker itself, in a fixed order.
file(GLOB files RELATIVE "${SITE}" "${SITE}/*")
list(REMOVE_ITEM files sw.js)
list(SORT files)
set(digest "")
set(listed "'./'")
foreach(file ${files})
  file(SHA256 "${SITE}/${file}" sum)
  string(APPEND digest "${file} ${sum}\n")
  string(APPEND listed ", '${file}'")
endforeach()
string(SHA256 version "${digest}")
string(SUBSTRING "${version}" 0 16 version)
if(NOT DEFINED WORKER)
  set(WORKER "${SITE}/sw.js.in")
endif()
file(READ "${WORKER}" worker)
string(REPLACE "@VERSION@" "${version}" worker "${worker}")
string(REPLACE "@FILES@" "${listed}" worker "${worker}")
file(WRITE "${SITE}/sw.js" "${worker}")
