#include "settings/profile_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "core/numeric.h"

namespace rv::profile {

namespace {

constexpr size_t kNpos = std::string::npos;

const char* Find(const char* from, const char* end, char c) {
  return static_cast<const char*>(std::memchr(from, c, static_cast<size_t>(end - from)));
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Views, not copies: a lookup walks every line of a file, and the settings
// procedures look up one key at a time.
std::string_view Trim(std::string_view s) {
  const char* b = s.data();
  const char* e = b + s.size();
  while (b < e && IsBlank(*b)) ++b;
  while (e > b && IsBlank(e[-1])) --e;
  return {b, static_cast<size_t>(e - b)};
}

// The section name of a header line, or false when the line is no header.
// Most lines are not: the first non-blank character decides before any
// trimming of the rest.
bool HeaderName(std::string_view line, std::string_view* name) {
  const char* b = line.data();
  const char* e = b + line.size();
  while (b < e && IsBlank(*b)) ++b;
  if (b == e || *b != '[') return false;
  ++b;
  const char* close = Find(b, e, ']');
  if (close != nullptr) e = close;
  *name = Trim({b, static_cast<size_t>(e - b)});
  return true;
}

bool IsHeader(std::string_view line) {
  std::string_view name;
  return HeaderName(line, &name);
}

// The key of a key line, or false for blank lines, comments and lines without "=".
bool KeyOf(std::string_view line, std::string_view* key, std::string_view* value) {
  const char* b = line.data();
  const char* e = b + line.size();
  while (b < e && IsBlank(*b)) ++b;
  if (b == e || *b == ';') return false;
  const char* eq = Find(b, e, '=');
  if (eq == nullptr) return false;
  *key = Trim({b, static_cast<size_t>(eq - b)});
  if (value != nullptr) *value = Trim({eq + 1, static_cast<size_t>(e - eq - 1)});
  return true;
}

std::string SystemReason(int err) {
  return std::strerror(err);
}

}  // namespace

ProfileText::ProfileText(const std::string& content) {
  std::string_view text = content;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    bom_ = text.substr(0, 3);
    text.remove_prefix(3);
  }
  // Files carried over from the earlier station may have plain LF ends;
  // whatever a file uses, it keeps.
  if (text.find("\r\n") == kNpos && text.find('\n') != kNpos) eol_ = "\n";
  // One allocation for the lines, not one per doubling. Pointers and memchr
  // rather than a character loop: a file is cut up on every read.
  const char* p = text.data();
  const char* const end = p + text.size();
  size_t count = 1;
  for (const char* q = p; (q = Find(q, end, '\n')) != nullptr; ++q) ++count;
  lines_.reserve(count);
  while (p < end) {
    const char* nl = Find(p, end, '\n');
    const char* e = nl == nullptr ? end : nl;
    // Every CR at a line's end is line ending, not text: a line that kept
    // one would write as CR LF in a LF file, and the next read would take
    // the whole file for CR LF (a save of a save must give the same text).
    while (e > p && e[-1] == '\r') --e;
    lines_.emplace_back(p, e);
    if (nl == nullptr) break;
    p = nl + 1;
  }
}

size_t ProfileText::FindSection(const std::string& section) const {
  std::string_view name;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (HeaderName(lines_[i], &name) && EqualNoCase(name, section)) return i;
  }
  return kNpos;
}

size_t ProfileText::SectionEnd(size_t header) const {
  size_t i = header + 1;
  while (i < lines_.size() && !IsHeader(lines_[i])) ++i;
  return i;
}

bool ProfileText::Get(const std::string& section, const std::string& key,
                      std::string* value) const {
  const size_t h = FindSection(section);
  if (h == kNpos) return false;
  const size_t end = SectionEnd(h);
  std::string_view k, v;
  for (size_t i = h + 1; i < end; ++i) {
    if (KeyOf(lines_[i], &k, &v) && EqualNoCase(k, key)) {
      *value = v;
      return true;
    }
  }
  return false;
}

void ProfileText::Set(const std::string& section, const std::string& key,
                      const std::string& value) {
  const size_t h = FindSection(section);
  if (h == kNpos) {
    lines_.push_back("[" + section + "]");
    lines_.push_back(key + "=" + value);
    return;
  }
  const size_t end = SectionEnd(h);
  std::string_view k;
  size_t lastFilled = h;
  for (size_t i = h + 1; i < end; ++i) {
    if (KeyOf(lines_[i], &k, nullptr) && EqualNoCase(k, key)) {
      // The key keeps the spelling it already has in the file.
      lines_[i] = std::string(k) + "=" + value;
      return;
    }
    if (!Trim(lines_[i]).empty()) lastFilled = i;
  }
  // New keys go after the section's last line, before any blank lines that
  // separate it from the next section.
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastFilled + 1), key + "=" + value);
}

bool ProfileText::RemoveSection(const std::string& section) {
  // One pass: a section runs from its header to the next header.
  bool removed = false, dropping = false;
  size_t kept = 0;
  std::string_view name;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (HeaderName(lines_[i], &name)) dropping = EqualNoCase(name, section);
    removed = removed || dropping;
    if (dropping) continue;
    if (kept != i) lines_[kept] = std::move(lines_[i]);
    ++kept;
  }
  lines_.resize(kept);
  return removed;
}

std::string ProfileText::Serialize() const {
  size_t size = bom_.size();
  for (const std::string& l : lines_) size += l.size() + eol_.size();
  std::string out;
  out.reserve(size);
  out += bom_;
  for (const std::string& l : lines_) {
    out += l;
    out += eol_;
  }
  return out;
}

ReadResult ReadFileText(const std::string& path, std::string* content, std::string* reason) {
  content->clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return ReadResult::Missing;
    *reason = SystemReason(errno);
    return ReadResult::Failed;
  }
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      *reason = SystemReason(errno);
      ::close(fd);
      return ReadResult::Failed;
    }
    content->append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return ReadResult::Ok;
}

namespace {
// ".NAME." and the six letters and digits mkstemp puts in place of XXXXXX.
bool IsTemporaryOf(const std::string& entry, const std::string& name) {
  const std::string prefix = "." + name + ".";
  if (entry.size() != prefix.size() + 6 || entry.compare(0, prefix.size(), prefix) != 0) {
    return false;
  }
  for (size_t i = prefix.size(); i < entry.size(); ++i) {
    if (!std::isalnum(static_cast<unsigned char>(entry[i]))) return false;
  }
  return true;
}
}  // namespace

// Writing through a link replaces the file it points to, not the link.
static std::filesystem::path WriteTarget(const std::string& path) {
  std::error_code ec;
  std::filesystem::path target(path);
  if (std::filesystem::is_symlink(target, ec)) {
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(target, ec);
    if (!ec) target = resolved;
  }
  return target;
}

static std::filesystem::path FolderOf(const std::filesystem::path& target) {
  return target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
}

int RemoveStaleTemporaries(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path target = WriteTarget(path);
  const fs::path dir = FolderOf(target);
  const std::string name = target.filename().string();
  int removed = 0;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!IsTemporaryOf(it->path().filename().string(), name)) continue;
    std::error_code typeEc;
    if (!it->is_regular_file(typeEc) || it->is_symlink(typeEc)) continue;
    std::error_code rmEc;
    if (fs::remove(it->path(), rmEc)) ++removed;
  }
  return removed;
}

bool ReplaceFile(const std::string& path, const std::string& content, std::string* reason) {
  namespace fs = std::filesystem;
  const fs::path target = WriteTarget(path);
  const fs::path dir = FolderOf(target);
  std::string tmp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) {
    *reason = SystemReason(errno);
    return false;
  }
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    *reason = SystemReason(err);
    return false;
  };
  struct stat old {};
  const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  if (::fchmod(fd, mode) != 0) return fail(errno);
  size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    *reason = SystemReason(err);
    return false;
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    *reason = SystemReason(err);
    return false;
  }
  // Make the rename itself durable; a folder that cannot be opened still
  // holds the new file.
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

}  // namespace rv::profile
