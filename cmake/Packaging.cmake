# `cpack -G DEB` in the build folder makes fwlogview_<version>_<arch>.deb from
# the install rules; dpkg-shlibdeps finds the libraries it depends on.
set(CPACK_PACKAGE_NAME fwlogview)
set(CPACK_PACKAGE_VENDOR "Firewall Log Viewer developers")
set(CPACK_PACKAGE_CONTACT "Firewall Log Viewer developers <fwlogview@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Viewer for personal firewall logs")
set(CPACK_PACKAGE_DESCRIPTION "Shows the plain-text log of a personal firewall as a sortable list, \
with search, filter, a zoom view, request statistics and address lookups; fwlogtool exports and \
counts logs on the command line.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beside the shared libraries: the captions are laid out for Arial's metrics,
# which Liberation Sans has, and the port names come from /etc/services. Both
# programs run without them (another font, port numbers alone), so they are
# recommended, which apt installs by default, rather than required.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation, netbase")
set(CPACK_STRIP_FILES ON)
include(CPack)
