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
//   tessaline-update-signer verify <public-key-base64> <tarball> <signature-base64>
//       Checks a signature as the application does.
//
// Exit 0 on success, 1 on a failure (said on stderr), 2 on wrong usage.
#include "control/appcast.h"
#include "control/update_archive.h"
#include "control/file_descriptor.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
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

std::optional<Bytes> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return data;
}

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

// Why the application would not install the tarball's bytes (`data`, read
// once: the bytes checked are the bytes signed) as `version`; nothing when it
// would.
std::optional<std::string> archiveRefusal(const Bytes& data, const std::string& tarball, const std::string& version) {
    tessaline::FileDescriptor archive(::memfd_create("tarball", MFD_CLOEXEC));
    if (!archive.valid()) return "cannot check " + tarball;
    for (size_t at = 0; at < data.size();) {
        const ssize_t done = ::write(archive.get(), data.data() + at, data.size() - at);
        if (done <= 0) return "cannot check " + tarball;
        at += size_t(done);
    }
    if (::lseek(archive.get(), 0, SEEK_SET) != 0) return "cannot check " + tarball;
    const auto outcome = tessaline::UpdateArchive::read(archive.get(), -1, {});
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
    const auto data = readFile(tarball);
    if (!data || data->empty()) return failure("cannot read " + tarball);
    if (auto refusal = archiveRefusal(*data, tarball, version)) return failure(*refusal);
    Bytes signature(64);
    size_t size = signature.size();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    const bool signedOk = context && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key.get()) == 1 &&
                          EVP_DigestSign(context, signature.data(), &size, data->data(), data->size()) == 1;
    EVP_MD_CTX_free(context);
    if (!signedOk || size != 64) return failure("cannot sign " + tarball);
    std::cout << "<item>\n"
              << "  <title>Tessaline " << xmlAttribute(version) << "</title>\n"
              << "  <enclosure url=\"" << xmlAttribute(url) << "\"\n"
              << "             length=\"" << data->size() << "\"\n"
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
    const auto data = readFile(tarball);
    if (!key || !data) return failure("cannot read " + tarball);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    const bool holds = context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key.get()) == 1 &&
                       EVP_DigestVerify(context, signature->data(), 64, data->data(), data->size()) == 1;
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

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.empty()) return usage();
    const std::string& verb = arguments[0];
    if (verb == "keygen" && arguments.size() == 2) return keygen(arguments[1]);
    if (verb == "public-key" && arguments.size() == 2) return publicKey(arguments[1]);
    if (verb == "sign" && arguments.size() == 5) return sign(arguments[1], arguments[2], arguments[3], arguments[4]);
    if (verb == "verify" && arguments.size() == 4) return verify(arguments[1], arguments[2], arguments[3]);
    return usage();
}
