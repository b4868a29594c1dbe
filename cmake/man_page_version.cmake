# Copies a manual page and puts the project's version into its .TH line,
# where the page's source names the package as "zelt <version>".
#   cmake -DINPUT=page.1 -DOUTPUT=page.1 -DVERSION=1.0.0 -P man_page_version.cmake
file(READ ${INPUT} page)
string(REGEX MATCH "(^|\n)\\.TH [^\n]*\"zelt [^\"\n]*\"" th "${page}")
if(th STREQUAL "")
  message(FATAL_ERROR "${INPUT}: no .TH line that names \"zelt <version>\"")
endif()
string(REGEX REPLACE "\"zelt [^\"\n]*\"" "\"zelt ${VERSION}\"" new_th "${th}")
string(REPLACE "${th}" "${new_th}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
