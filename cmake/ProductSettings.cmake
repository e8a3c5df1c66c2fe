# Product settings of the build, in one place: every component takes the web library's public
# address and host from the header generated here.
set(REFLOOM_PUBLIC_HOST "www.refloomweb.com" CACHE STRING
    "Public host name of the web library, as the export helper's messages name it")
set(REFLOOM_PUBLIC_ADDRESS "https://www.refloomweb.com" CACHE STRING
    "Public address of the web library (no trailing slash): the default server address")
configure_file(${CMAKE_SOURCE_DIR}/cmake/product_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/product_settings.h @ONLY)
include_directories(${CMAKE_BINARY_DIR}/generated)
