// tessaline-update-signer: the release side of the application's updater.
//
//   tessaline-update-signer keygen <private-key.pem>
//       Makes an Ed25519 key pair: the private key goes to the file (0600,
//       never overwritten); the public key is printed in base64, the value of
//       the build setting TESSA_UPDATE_PUBLIC_KEY.
//   tessaline-update-signer public-key <private-key.pem>
//       Prints the base64 public key of a private key again.
//   tessaline-update-signer sign <private-key.pem> <tarball> <version> <download-address>
//       Signs the tarball and prints the appcast <item> for it (version,
//       download address, length, Ed25519 signature) to paste into the feed.
//       Only a version the application takes, and only a tarball that the
//       application would unpack as that version (its one top folder named
//       exactly by it, as `make package` makes it), are signed: a signature
//       covers the tarball's bytes, and the folder binds them to the version.
//       A tarball larger than the application downloads is refused before it
//       is read. The tarball may be a pipe (`<(…)`).
//   tessaline-update-signer verify <public-key-base64> <tarball> <signature-base64>
//       Checks a signature as the application does.
//
// Exit 0 on success, 1 on a failure (said on stderr), 2 on wrong usage.
#include "control/appcast.h"
#include "control/update_archive.h"
#include "control/file_descriptor.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<unsigned char>;

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

int failure(const std::string& message) {
    std::cerr << "tessaline-update-signer: " << message << "\n";
    return 1;
}

// A failure thrown from deep down; main says it and ends with status 1.
struct Failure {
    std::string message;
};

// What a fault in a mapped tarball says: a file cut short or failing to read
// while it is mapped raises SIGBUS at the first byte that is gone.
std::array<char, 4096> mappedReadError{};
size_t mappedReadErrorSize = 0;

extern "C" void mappedReadFailed(int) {
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, mappedReadError.data(), mappedReadErrorSize);
    ::_exit(1);
}

// A tarball's bytes, mapped read-only, and a descriptor at their start for the
// archive reader. A regular file is mapped as it is, once its size is known
// to be within what the application downloads; anything else (a pipe,
// `<(…)`) is copied into an anonymous memory file first, and the copy stops
// as soon as it passes that size.
class Tarball {
public:
    explicit Tarball(const std::string& path) : path_(path) {
        file_ = tessaline::FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!file_.valid()) cannotRead();
        struct stat info {};
        if (::fstat(file_.get(), &info) != 0) cannotRead();
        if (S_ISREG(info.st_mode)) {
            if (info.st_size > tessaline::UpdateArchive::maxDownloadBytes) tooLarge();
            size_ = size_t(info.st_size);
        } else {
            copyIntoMemory();
        }
        if (size_ == 0) throw Failure{path_ + " is empty"};
        const std::string message =
            "tessaline-update-signer: cannot read " + path_ + ": it failed or was cut short while being read\n";
        mappedReadErrorSize = std::min(message.size(), mappedReadError.size());
        std::memcpy(mappedReadError.data(), message.data(), mappedReadErrorSize);
        std::signal(SIGBUS, mappedReadFailed);
        map_ = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, file_.get(), 0);
        if (map_ == MAP_FAILED) cannotRead();
    }
    ~Tarball() {
        if (map_ != MAP_FAILED) ::munmap(map_, size_);
    }
    Tarball(const Tarball&) = delete;
    Tarball& operator=(const Tarball&) = delete;

    const unsigned char* data() const { return static_cast<const unsigned char*>(map_); }
    size_t size() const { return size_; }
    // At the start of the bytes.
    int descriptor() const { return file_.get(); }

private:
    [[noreturn]] void cannotRead() const { throw Failure{"cannot read " + path_ + ": " + std::strerror(errno)}; }
    [[noreturn]] void cannotCopy() const {
        throw Failure{"cannot copy " + path_ + " into memory: " + std::strerror(errno)};
    }
    [[noreturn]] void tooLarge() const {
        throw Failure{path_ + " is larger than the " + std::to_string(tessaline::UpdateArchive::maxDownloadBytes) +
                      " bytes the application downloads"};
    }

    void copyIntoMemory() {
        tessaline::FileDescriptor copy(::memfd_create("tarball", MFD_CLOEXEC));
        if (!copy.valid()) cannotCopy();
        std::vector<unsigned char> buffer(64 * 1024);
        for (;;) {
            const ssize_t got = ::read(file_.get(), buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) cannotRead();
            if (got == 0) break;
            size_ += size_t(got);
            if (size_ > size_t(tessaline::UpdateArchive::maxDownloadBytes)) tooLarge();
            for (ssize_t at = 0; at < got;) {
                const ssize_t done = ::write(copy.get(), buffer.data() + at, size_t(got - at));
                if (done < 0 && errno == EINTR) continue;
                if (done <= 0) cannotCopy();
                at += done;
            }
        }
        if (::lseek(copy.get(), 0, SEEK_SET) != 0) cannotCopy();
        file_ = std::move(copy);
    }

    std::string path_;
    tessaline::FileDescriptor file_;
    void* map_ = MAP_FAILED;
    size_t size_ = 0;
};

std::string base64(const Bytes& data) {
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    const int size = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data.data(), int(data.size()));
    out.resize(size_t(size));
    return out;
}

std::optional<Bytes> unbase64(const std::string& text, size_t expected) {
    if (text.empty() || text.size() % 4) return std::nullopt;
    Bytes out(text.size() / 4 * 3);
    const int size = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    if (size < 0) return std::nullopt;
    size_t real = size_t(size);
    for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it) --real;
    out.resize(real);
    if (out.size() != expected) return std::nullopt;
    return out;
}

Key readPrivateKey(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return nullptr;
    Key key(PEM_read_PrivateKey(file, nullptr, nullptr, nullptr));
    std::fclose(file);
    if (key && EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
    return key;
}

std::string publicKeyOf(EVP_PKEY* key) {
    Bytes raw(32);
    size_t size = raw.size();
    EVP_PKEY_get_raw_public_key(key, raw.data(), &size);
    raw.resize(size);
    return base64(raw);
}

// A version the application takes: dotted numbers, optionally after a "v",
// as the application's own feed reader reads them (at most 8 parts and 64
// characters), with nothing around it.
bool isVersion(const std::string& text) {
    const QString version = QString::fromStdString(text);
    return version.trimmed() == version && tessaline::Appcast::versionNumbers(version).has_value();
}

// Why the application would not install the tarball as `version`; nothing
// when it would. The reader reads the very file, or memory copy of a pipe,
// that is signed.
std::optional<std::string> archiveRefusal(const Tarball& data, const std::string& tarball, const std::string& version) {
    const auto outcome = tessaline::UpdateArchive::read(data.descriptor(), -1, {});
    if (outcome.refusal) return "the application would refuse " + tarball + ": " + outcome.refusal->toStdString();
    if (outcome.topFolder.toStdString() != version)
        return "the top folder of " + tarball + " is " + outcome.topFolder.toStdString() + ", not the version " + version;
    return std::nullopt;
}

std::string xmlAttribute(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

int keygen(const std::string& path) {
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!key) return failure("cannot make a key");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return failure("cannot create " + path + " (it must not exist yet)");
    FILE* file = ::fdopen(fd, "w");
    const bool written = file && PEM_write_PrivateKey(file, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (file) std::fclose(file);
    if (!written) return failure("cannot write " + path);
    std::cout << publicKeyOf(key.get()) << "\n";
    return 0;
}

int publicKey(const std::string& path) {
    Key key = readPrivateKey(path);
    if (!key) return failure("no Ed25519 private key in " + path);
    std::cout << publicKeyOf(key.get()) << "\n";
    return 0;
}

int sign(const std::string& keyPath, const std::string& tarball, const std::string& version, const std::string& url) {
    if (!isVersion(version))
        return failure("the version must be at most 8 dotted numbers, at most 64 characters: " + version);
    if (url.rfind("https://", 0) != 0) return failure("the download address must use https: " + url);
    Key key = readPrivateKey(keyPath);
    if (!key) return failure("no Ed25519 private key in " + keyPath);
    const Tarball data(tarball);
    if (auto refusal = archiveRefusal(data, tarball, version)) return failure(*refusal);
    Bytes signature(64);
    size_t size = signature.size();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    const bool signedOk = context && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key.get()) == 1 &&
                          EVP_DigestSign(context, signature.data(), &size, data.data(), data.size()) == 1;
    EVP_MD_CTX_free(context);
    if (!signedOk || size != 64) return failure("cannot sign " + tarball);
    std::cout << "<item>\n"
              << "  <title>Tessaline " << xmlAttribute(version) << "</title>\n"
              << "  <enclosure url=\"" << xmlAttribute(url) << "\"\n"
              << "             length=\"" << data.size() << "\"\n"
              << "             type=\"application/octet-stream\"\n"
              << "             sparkle:version=\"" << xmlAttribute(version) << "\"\n"
              << "             sparkle:shortVersionString=\"" << xmlAttribute(version) << "\"\n"
              << "             sparkle:os=\"linux\"\n"
              << "             sparkle:edSignature=\"" << base64(signature) << "\"/>\n"
              << "</item>\n";
    return 0;
}

int verify(const std::string& publicKeyText, const std::string& tarball, const std::string& signatureText) {
    const auto raw = unbase64(publicKeyText, 32);
    const auto signature = unbase64(signatureText, 64);
    if (!raw || !signature) return failure("the public key or the signature is not valid base64 of the right size");
    Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw->data(), raw->size()));
    if (!key) return failure("the public key is not an Ed25519 key");
    const Tarball data(tarball);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    const bool holds = context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key.get()) == 1 &&
                       EVP_DigestVerify(context, signature->data(), 64, data.data(), data.size()) == 1;
    EVP_MD_CTX_free(context);
    if (!holds) return failure("the signature does not match");
    std::cout << "good signature\n";
    return 0;
}

int usage() {
    std::cerr << "usage: tessaline-update-signer keygen <private-key.pem>\n"
                 "       tessaline-update-signer public-key <private-key.pem>\n"
                 "       tessaline-update-signer sign <private-key.pem> <tarball> <version> <https-download-address>\n"
                 "       tessaline-update-signer verify <public-key-base64> <tarball> <signature-base64>\n";
    return 2;
}

int run(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return usage();
    const std::string& verb = arguments[0];
    if (verb == "keygen" && arguments.size() == 2) return keygen(arguments[1]);
    if (verb == "public-key" && arguments.size() == 2) return publicKey(arguments[1]);
    if (verb == "sign" && arguments.size() == 5) return sign(arguments[1], arguments[2], arguments[3], arguments[4]);
    if (verb == "verify" && arguments.size() == 4) return verify(arguments[1], arguments[2], arguments[3]);
    return usage();
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const Failure& failed) {
        return failure(failed.message);
    } catch (const std::bad_alloc&) {
        return failure("out of memory");
    } catch (const std::exception& error) {
        return failure(error.what());
    } catch (...) {
        return failure("unexpected error");
    }
}
