/*
 * Reads and rewrites known_hosts files. find and forget read the whole file, then walk it line by
 * line, matching a server by its lowercased name among the comma-separated host names at the start
 * of each line. replace_contents writes a new file beside the old one and renames it over the old
 * one, so a reader sees either the old contents or all of the new. Failures are kept in m_error as
 * text, with the errno reason.
 */
#include "hollowway/known_hosts_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hollowway {

namespace {

// Lowers ASCII letters only, so the result does not depend on the locale.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return text;
}

// Whether one line (without its end) lists `name` among its host names. Comments, blank
// lines, hashed names and marker lines (@revoked, @cert-authority) never do: a revocation
// must outlive any forgetting.
bool line_names(const std::string& line, const std::string& name, std::string* rest = nullptr)
{
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#' || line[start] == '@' || line[start] == '|')
        return false;
    // The host names run up to the first blank or tab. A line with no blank has no key and names
    // nobody.
    const std::size_t end = line.find_first_of(" \t", start);
    if (end == std::string::npos)
        return false;
    const std::string hosts = lower(line.substr(start, end - start));
    bool named = false;
    // "<=" lets the name after the last comma be compared: for "a,b", first "a" is compared (comma
    // at 1), then "b" (from 2, up to the end at 3), and then from is 4 and the loop stops.
    for (std::size_t from = 0; from <= hosts.size();) {
        std::size_t comma = hosts.find(',', from);
        if (comma == std::string::npos)
            comma = hosts.size();
        if (hosts.compare(from, comma - from, name) == 0)
            named = true;
        from = comma + 1;
    }
    // rest begins at the blank after the names and holds the key type and data for
    // public_key::parse.
    if (named && rest)
        *rest = line.substr(end);
    return named;
}

bool write_all(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as failure, so the loop cannot spin.
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

// The whole file; `missing` when there is none. False with errno set on a read error.
bool read_file(const std::string& path, std::string& contents, bool& missing)
{
    missing = false;
    contents.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is a success with empty contents. Any other open error returns false with
        // open's errno.
        missing = errno == ENOENT;
        return missing;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // close may change errno, so the read error is saved and put back.
            const int saved = errno;
            close(fd);
            errno = saved;
            return false;
        }
        if (n == 0)
            break;
        contents.append(buffer, std::size_t(n));
    }
    close(fd);
    return true;
}

// Each line of `contents` with its end ("\n"), and the same line without it (nor "\r").
template <typename Visit>
void for_each_line(const std::string& contents, Visit visit)
{
    std::size_t from = 0;
    while (from < contents.size()) {
        std::size_t end = contents.find('\n', from);
        // A last line with no newline is still visited, with nothing to strip.
        end = end == std::string::npos ? contents.size() : end + 1;
        const std::string line = contents.substr(from, end - from);
        std::string bare = line;
        while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r'))
            bare.pop_back();
        visit(line, bare);
        from = end;
    }
}

} // namespace

std::string known_hosts_file::host_name(const std::string& host, unsigned short port)
{
    const std::string name = lower(host);
    // ("Example.org", 22) gives "example.org"; ("Example.org", 2222) gives "[example.org]:2222".
    if (port == 22)
        return name;
    return "[" + name + "]:" + std::to_string(port);
}

bool known_hosts_file::fail(const std::string& what)
{
    m_error = what + " " + m_path + ": " + std::strerror(errno);
    return false;
}

std::optional<public_key> known_hosts_file::find(const std::string& name) const
{
    std::string contents;
    bool missing = false;
    // An unreadable file gives the same empty result as an unknown server.
    if (!read_file(m_path, contents, missing))
        return std::nullopt;
    std::optional<public_key> found;
    for_each_line(contents, [&](const std::string&, const std::string& bare) {
        std::string rest;
        // The first naming line whose key parses wins. A naming line whose key does not parse
        // leaves found empty, so the next naming line is tried.
        if (!found && line_names(bare, lower(name), &rest))
            found = public_key::parse(rest);
    });
    return found;
}

bool known_hosts_file::create_if_missing()
{
    // No truncation: an existing file keeps its contents and mode; 0600 applies only to a new
    // file.
    const int fd = open(m_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail("Cannot create");
    close(fd);
    return true;
}

bool known_hosts_file::write_only(const std::string& name, const public_key& key)
{
    // The whole file becomes this single line.
    return replace_contents(name + " " + key.text() + "\n");
}

bool known_hosts_file::forget(const std::string& name)
{
    std::string contents;
    bool missing = false;
    if (!read_file(m_path, contents, missing))
        return fail("Cannot read");
    std::string kept;
    kept.reserve(contents.size());
    bool dropped = false;
    for_each_line(contents, [&](const std::string& line, const std::string& bare) {
        if (line_names(bare, lower(name)))
            dropped = true;
        else
            kept += line;
    });
    // Every line that names the server is dropped, duplicates too, and all other lines are kept
    // byte for byte. When nothing matches, or the file is missing, nothing is written and the
    // result is true.
    return !dropped || replace_contents(kept);
}

bool known_hosts_file::replace_contents(const std::string& contents)
{
    // mkostemp fills in the X's. The temporary file is in the same directory, so the rename stays
    // on one filesystem.
    std::string temporary = m_path + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return fail("Cannot write beside");
    // fsync runs before the rename, so the new contents are on disk before they take the old name.
    const bool written = fchmod(fd, 0600) == 0 && write_all(fd, contents) && fsync(fd) == 0;
    const int saved = errno;
    if (close(fd) != 0 || !written || rename(temporary.c_str(), m_path.c_str()) != 0) {
        // If writing failed, the errno saved before close is reported; otherwise it is the errno
        // of close or rename. The temporary file is removed on any failure.
        const int reason = written ? errno : saved;
        unlink(temporary.c_str());
        errno = reason;
        return fail("Cannot replace");
    }
    return true;
}

} // namespace hollowway
