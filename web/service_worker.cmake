# Writes the page's service worker from its template: the files it keeps, and a version made
# from their digests, so that any change to the page installs as a new version.
#   cmake -DSITE=<site folder> -DTEMPLATE=<service_worker.js.in> -DFILES="a;b" -P service_worker.cmake
set(digests "")
set(quoted "'./'")
foreach(name ${FILES})
  file(SHA256 ${SITE}/${name} digest)
  string(APPEND digests "${digest}")
  string(APPEND quoted ", '${name}'")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING "${version}" 0 16 SITE_VERSION)
set(SITE_FILES "${quoted}")
configure_file(${TEMPLATE} ${SITE}/service_worker.js @ONLY)
