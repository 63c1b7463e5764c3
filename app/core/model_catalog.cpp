#include "core/model_catalog.h"

#include "core/json_members.h"
#include "core/model_family.h"
#include "core/text.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaline {

namespace {

std::string normalized(std::string_view name) {
    return lowercased(trimmed(name));
}

// A cache file is a few kilobytes; anything far beyond that is not ours.
constexpr std::size_t maxCacheSize = 16 * 1024 * 1024;

// The whole file, or absent when it cannot be read or is too large.
std::optional<std::string> readSmallFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    std::string bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (got == 0) break;
        if (bytes.size() + static_cast<std::size_t>(got) > maxCacheSize) return std::nullopt;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

[[noreturn]] void throwErrno(int error, const char* what) {
    throw std::system_error(error != 0 ? error : EIO, std::generic_category(), what);
}

// Replaces the file's contents; the process's default permissions apply.
void writeWhole(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throwErrno(errno, "cannot write the model catalog");
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            throwErrno(error, "cannot write the model catalog");
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::close(fd) != 0 && errno != EINTR) throwErrno(errno, "cannot write the model catalog");
}

} // namespace

std::optional<ModelCatalog::Entry> ModelCatalog::Entry::from(const JSONValue& json) {
    if (!json.isObject()) return std::nullopt;
    std::optional<std::string> value = stringMember(json, "value");
    if (!value || value->empty()) return std::nullopt;

    Entry entry;
    entry.value = std::move(*value);
    entry.resolvedModel = stringMember(json, "resolvedModel").value_or(entry.value);
    entry.displayName = stringMember(json, "displayName").value_or(entry.value);
    entry.description = stringMember(json, "description").value_or("");
    if (json.find("family") != nullptr)
        entry.family = stringMember(json, "family");
    else
        entry.family = ModelFamily::of(entry.resolvedModel);
    entry.alias = boolMember(json, "alias").value_or(entry.value != entry.resolvedModel);
    if (const JSONValue* efforts = json.find("efforts"); efforts != nullptr && efforts->isArray()) {
        for (const JSONValue& effort : *efforts->items())
            if (effort.isString()) entry.efforts.push_back(*effort.stringValue());
    }
    entry.isDefault = boolMember(json, "isDefault").value_or(false);
    return entry;
}

ModelCatalog ModelCatalog::parse(const JSONValue& document) {
    const JSONValue* models = document.find("models");
    if (models == nullptr || !models->isArray())
        throw JSONParseError("model catalog without a models list", 0);

    ModelCatalog catalog;
    catalog.document = document;
    catalog.generatedAt = ISODate::parse(stringMember(document, "generatedAt"));
    catalog.provider = stringMember(document, "provider") == "codex" ? Provider::codex : Provider::claude;
    catalog.claudeVersion = stringMember(document, "claudeVersion");
    catalog.codexVersion = stringMember(document, "cliVersion");
    for (const JSONValue& element : *models->items())
        if (auto entry = Entry::from(element)) catalog.models.push_back(std::move(*entry));
    return catalog;
}

ModelCatalog ModelCatalog::parse(std::string_view output) {
    return parse(JSONValue::parse(output));
}

std::optional<ModelCatalog> ModelCatalog::load(const std::string& path) {
    const std::optional<std::string> bytes = readSmallFile(path);
    if (!bytes || !isValidUTF8(*bytes)) return std::nullopt;
    try {
        return parse(std::string_view(*bytes));
    } catch (const JSONParseError&) {
        return std::nullopt;
    }
}

std::string ModelCatalog::serialized() const {
    return document.serialized() + "\n";
}

void ModelCatalog::save(const std::string& path) const {
    const std::filesystem::path target(path);
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path());

    const std::string temporary = path + ".tmp";
    try {
        writeWhole(temporary, serialized());
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throwErrno(error, "cannot replace the model catalog");
    }
}

const ModelCatalog::Entry* ModelCatalog::find(std::string_view name) const {
    const std::string wanted = normalized(name);
    if (wanted.empty()) return nullptr;
    for (const Entry& entry : models)
        if (normalized(entry.value) == wanted) return &entry;
    for (const Entry& entry : models)
        if (normalized(entry.resolvedModel) == wanted) return &entry;
    return nullptr;
}

std::optional<ModelCatalog::Entry> ModelCatalog::entry(std::string_view name) const {
    const Entry* found = find(name);
    return found != nullptr ? std::optional<Entry>(*found) : std::nullopt;
}

std::optional<std::vector<std::string>> ModelCatalog::efforts(std::string_view name) const {
    const Entry* found = find(name);
    return found != nullptr ? std::optional(found->efforts) : std::nullopt;
}

std::optional<ModelCatalog::Entry> ModelCatalog::defaultEntry() const {
    for (const Entry& entry : models)
        if (entry.isDefault) return entry;
    return std::nullopt;
}

bool ModelCatalog::matches(std::string_view a, std::string_view b) {
    return normalized(a) == normalized(b);
}

bool ModelCatalog::needsRefresh(std::optional<Date> lastSuccess, bool hasError, Date now, double interval) {
    if (!lastSuccess || hasError) return true;
    const double elapsed = secondsBetween(*lastSuccess, now);
    return elapsed < 0 || interval <= elapsed;
}

} // namespace tessaline
