/*
 * Defines the category behind tunnel_errc: the constructor gives error_category_base a message for
 * each code from 1 to 7, and make_error_code pairs a code with the one shared category.
 */
#include "hollowway/tunnel_error.h"

namespace hollowway {

tunnel_error::tunnel_error()
    : error_category_base({
          {1, "Bad arguments"},
          {2, "Bad parameter values"},
          {3, "Tunnel already started"},
          {4, "Failed to open port"},
          {5, "Remote port forward failed"},
          {6, "Local port in use"},
          {7, "Cannot rewrite the known hosts file"},
      })
{
}

const tunnel_error& tunnel_error::instance()
{
    // A function-local static, built on first use and shared by every error_code it makes.
    static const tunnel_error category;
    return category;
}

const char* tunnel_error::name() const noexcept
{
    return "Tunnel error";
}

std::error_code make_error_code(tunnel_errc code)
{
    return {static_cast<int>(code), tunnel_error::instance()};
}

} // namespace hollowway
