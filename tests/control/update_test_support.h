// Real parts for the updater's tests: a key pair and a self-signed
// certificate made at test time, an HTTPS server on 127.0.0.1, Ed25519
// signing and gzip-compressed tar archives written byte by byte (so that
// hostile ones can be made too).
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QString>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <zlib.h>

#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessaline::testing {

// Builds what a download test needs from end to end. TlsIdentity::make() yields the self-signed
// certificate and key that HttpsServer presents, so a verifying client has to be told to trust
// that certificate. Archives start as TarEntry values, go through tarOf() and gzip(), and come out
// as bytes that SigningKey can sign and a Route can carry. A route is registered before its URL is
// fetched; serve() looks it up once the request head is whole, and send() or trickle() delivers
// the body and closes the connection. HttpsServerThread runs the same server in an event loop of
// its own and hands route changes over to that thread.
inline QByteArray pemOf(auto write) {
    BIO* bio = BIO_new(BIO_s_mem());
    write(bio);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The bytes still belong to the BIO, so they are copied before BIO_free() releases them.
    QByteArray pem(data, size);
    BIO_free(bio);
    return pem;
}

// A P-256 key and a certificate for 127.0.0.1 signed by itself.
struct TlsIdentity {
    QSslCertificate certificate;
    QSslKey key;

    static TlsIdentity make() {
        EVP_PKEY* pkey = EVP_EC_gen("P-256");
        X509* x509 = X509_new();
        // The field counts from zero: 2 means X.509 version 3, which the extensions below require.
        X509_set_version(x509, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x509), 1);
        // Valid from an hour ago until a day from now, so a certificate made this moment is
        // already in force.
        X509_gmtime_adj(X509_getm_notBefore(x509), -3600);
        X509_gmtime_adj(X509_getm_notAfter(x509), 86400);
        X509_set_pubkey(x509, pkey);
        X509_NAME* name = X509_get_subject_name(x509);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                                   -1, 0);
        // Issuer equal to subject is what makes the certificate self-issued; the extension context
        // below likewise gets x509 in both roles.
        X509_set_issuer_name(x509, name);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, x509, x509, nullptr, nullptr, 0);
        for (const char* extension : {"subjectAltName=IP:127.0.0.1", "basicConstraints=critical,CA:TRUE"}) {
            const std::string text(extension);
            // Only the first '=' splits: "basicConstraints=critical,CA:TRUE" gives the name
            // "basicConstraints" and the value "critical,CA:TRUE".
            const auto equals = text.find('=');
            X509_EXTENSION* ext = X509V3_EXT_conf(nullptr, &context, text.substr(0, equals).c_str(),
                                                  text.substr(equals + 1).c_str());
            X509_add_ext(x509, ext, -1);
            X509_EXTENSION_free(ext);
        }
        // The signature covers all the fields and extensions set above, so signing comes last.
        X509_sign(x509, pkey, EVP_sha256());
        TlsIdentity identity;
        identity.certificate = QSslCertificate(pemOf([&](BIO* bio) { PEM_write_bio_X509(bio, x509); }));
        identity.key = QSslKey(pemOf([&](BIO* bio) {
                                   PEM_write_bio_PrivateKey(bio, pkey, nullptr, nullptr, 0, nullptr, nullptr);
                               }),
                               QSsl::Ec);
        X509_free(x509);
        EVP_PKEY_free(pkey);
        if (identity.certificate.isNull() || identity.key.isNull()) throw std::runtime_error("no TLS identity");
        return identity;
    }
};

// An Ed25519 key pair that signs like the release tool.
class SigningKey {
public:
    SigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}
    ~SigningKey() { EVP_PKEY_free(key_); }
    // The destructor frees key_, so a copy would free the same key twice.
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    // The raw 32 bytes of the key, without any PEM or DER wrapping.
    QByteArray publicKey() const {
        QByteArray raw(32, '\0');
        size_t size = 32;
        EVP_PKEY_get_raw_public_key(key_, reinterpret_cast<unsigned char*>(raw.data()), &size);
        return raw;
    }
    QByteArray sign(const QByteArray& data) const {
        QByteArray signature(64, '\0');
        size_t size = 64;
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        // Ed25519 hashes internally, so the digest argument stays null and the data must go
        // through the one-shot EVP_DigestSign() rather than in updates.
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_);
        EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()));
        EVP_MD_CTX_free(context);
        return signature;
    }

private:
    EVP_PKEY* key_;
};

// An answer of the server: a body, or a redirect when `location` is set.
struct Route {
    // The order of the fields matters: serve() builds its 404 answer as Route{"missing", 404}.
    QByteArray body;
    int status = 200;
    // Only adds the Location header; the status goes out as set above, so a redirect needs its 3xx
    // code there too.
    QByteArray location;
    bool announceLength = true;  // false: the body ends when the connection closes
    int trickleMs = 0;           // >0: the body goes out one byte at a time, this far apart
};

// HTTPS on 127.0.0.1 with the identity above; answers GET by path.
class HttpsServer : public QObject {
public:
    explicit HttpsServer(const TlsIdentity& identity) {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(identity.certificate);
        configuration.setPrivateKey(identity.key);
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        server_.setSslConfiguration(configuration);
        // One signal may stand for several waiting connections, so the queue is drained until it
        // yields null.
        QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (auto* socket = qobject_cast<QSslSocket*>(server_.nextPendingConnection())) serve(socket);
        });
        // No port is given, so the system picks a free one and url() has to ask for it.
        if (!server_.listen(QHostAddress::LocalHost)) throw std::runtime_error("cannot listen");
    }

    // The path brings its own leading slash. It is filled in last, so percent sequences in it are
    // not taken for placeholders.
    QString url(const QString& path, const QString& scheme = QStringLiteral("https")) const {
        return QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(server_.serverPort()).arg(path);
    }
    void route(const QString& path, Route route) { routes_[path] = std::move(route); }
    // Counts requests for paths without a route too, since serve() counts before it looks the
    // route up; 0 for a path not yet requested.
    int hits(const QString& path) const { return hits_.value(path); }

private:
    void serve(QSslSocket* socket) {
        // Shared by successive readyRead calls, because a request head may arrive in several
        // pieces.
        auto request = std::make_shared<QByteArray>();
        QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QSslSocket::readyRead, this, [this, socket, request] {
            *request += socket->readAll();
            const qsizetype end = request->indexOf("\r\n\r\n");
            // The blank line that ends the head is not here yet; the next readyRead appends to
            // what is kept.
            if (end < 0) return;
            // "GET /a HTTP/1.1" splits into three parts and the second, "/a", is the key for
            // routes_ and hits_. The method is not looked at.
            const QList<QByteArray> line = request->left(request->indexOf("\r\n")).split(' ');
            const QString path = line.size() > 1 ? QString::fromLatin1(line[1]) : QString();
            request->clear();
            hits_[path] += 1;
            // A copy, so replacing the route later leaves an answer under way unchanged.
            const Route found = routes_.value(path, Route{"missing", 404});
            const QByteArray reason = found.status == 200 ? "OK" : found.status == 404 ? "Not Found" : "Other";
            QByteArray head = "HTTP/1.1 " + QByteArray::number(found.status) + " " + reason + "\r\nConnection: close\r\n";
            if (!found.location.isEmpty()) head += "Location: " + found.location + "\r\n";
            if (found.announceLength) head += "Content-Length: " + QByteArray::number(found.body.size()) + "\r\n";
            if (found.trickleMs > 0) {
                // The head goes out whole; only the body is slowed down.
                socket->write(head + "\r\n");
                trickle(socket, found.body, found.trickleMs);
                return;
            }
            socket->write(head + "\r\n");
            send(socket, found.body);
        });
    }

    // Hands the body to the socket a part at a time as it goes out (a large
    // one given at once is encrypted and copied over and over), then closes
    // once all of it is sent.
    static void send(QSslSocket* socket, const QByteArray& body) {
        constexpr qsizetype part = 256 << 10;
        auto sent = std::make_shared<qsizetype>(0);
        auto more = [socket, body, sent, part] {
            // Queues parts until about 1 MiB waits in the socket, counting both plain and
            // encrypted bytes, then leaves the rest to the next encryptedBytesWritten. A body of
            // 600 KiB takes parts of 256, 256 and 88 KiB.
            while (*sent < body.size() && socket->encryptedBytesToWrite() + socket->bytesToWrite() < 4 * part) {
                const qsizetype size = std::min(part, body.size() - *sent);
                socket->write(body.constData() + *sent, size);
                *sent += size;
            }
            // An empty body gets here on the first call. Moving the count past the size keeps
            // later signals from closing again, and disconnectFromHost() still lets queued data go
            // out first.
            if (*sent == body.size()) {
                *sent += 1;  // once
                socket->disconnectFromHost();
            }
        };
        QObject::connect(socket, &QSslSocket::encryptedBytesWritten, socket, more);
        more();
    }

    // A server that keeps the connection alive with a byte now and then.
    static void trickle(QSslSocket* socket, const QByteArray& body, int intervalMs) {
        // The socket owns the timer, so a client that hangs up early ends the ticking as well.
        auto* timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, body, sent] {
            // Closing takes a tick of its own: three bytes at 100 ms go out at 100, 200 and 300
            // ms, and the connection closes at 400 ms.
            if (*sent >= body.size()) {
                socket->disconnectFromHost();
                return;
            }
            socket->write(body.mid(*sent, 1));
            ++*sent;
        });
        timer->start(intervalMs);
    }

    QSslServer server_;
    QMap<QString, Route> routes_;
    QMap<QString, int> hits_;
};

// The same server on a thread of its own, so that what it does (encrypting
// a large body) holds up nothing on the thread under test.
class HttpsServerThread {
public:
    explicit HttpsServerThread(const TlsIdentity& identity) {
        std::promise<HttpsServer*> started;
        auto ready = started.get_future();
        thread_.reset(QThread::create([&identity, &started] {
            // Lives on the new thread's stack, so its sockets belong to that thread and are
            // destroyed there once the loop ends.
            HttpsServer server(identity);
            started.set_value(&server);
            QEventLoop loop;  // QThread::quit() ends it
            loop.exec();
        }));
        thread_->start();
        // Blocks until the server listens. The references captured above stay valid for the
        // construction, and url() has a port from here on.
        server_ = ready.get();
    }
    ~HttpsServerThread() {
        // Ending the loop lets the server be destroyed on its own thread; wait() must follow,
        // since a QThread may not be deleted while running.
        thread_->quit();
        thread_->wait();
    }
    HttpsServerThread(const HttpsServerThread&) = delete;
    HttpsServerThread& operator=(const HttpsServerThread&) = delete;

    QString url(const QString& path) const { return server_->url(path); }
    void route(const QString& path, Route route) {
        // The map is touched only on the server's thread, and the route is in place when this
        // returns. Calling it from that thread would deadlock.
        QMetaObject::invokeMethod(
            server_, [this, path, route] { server_->route(path, route); }, Qt::BlockingQueuedConnection);
    }

private:
    std::unique_ptr<QThread> thread_;
    HttpsServer* server_ = nullptr;
};

// One entry of a tar archive as written, hostile ones included.
struct TarEntry {
    std::string name;
    // The tar type flag: '0' is a regular file, '5' a folder, 'x' a pax header.
    char type = '0';
    QByteArray content;
    std::string link;
    int mode = 0644;
};

// One ustar header; the entry's data follows it, padded to 512 bytes.
inline QByteArray tarHeader(const TarEntry& entry, long long size) {
    QByteArray header(512, '\0');
    auto put = [&](int offset, const std::string& text) { header.replace(offset, int(text.size()), text.data(), int(text.size())); };
    // Writes width - 1 digits and leaves the zero byte after them as terminator: mode 0644 in 8
    // bytes becomes "0000644". The value must fit, which for the 12-byte size field means below 8
    // GiB.
    auto octal = [&](int offset, int width, long long value) {
        std::string digits;
        for (; value > 0; value /= 8) digits.insert(digits.begin(), char('0' + value % 8));
        put(offset, std::string(size_t(width - 1) - digits.size(), '0') + digits);
    };
    put(0, entry.name.substr(0, 100));
    octal(100, 8, entry.mode);
    octal(108, 8, 0);
    octal(116, 8, 0);
    octal(124, 12, size);
    octal(136, 12, 0);
    header[156] = entry.type;
    put(157, entry.link.substr(0, 100));
    // The literal is split so that the zero byte and the digits "00" do not merge into one octal
    // escape; the explicit length keeps what follows the zero byte.
    put(257, std::string("ustar\0" "00", 8));
    // The checksum is defined with its own field read as eight spaces, so every other field must
    // be final by now.
    header.replace(148, 8, "        ");
    long long sum = 0;
    // Bytes are summed as unsigned; a signed char would subtract those above 127.
    for (unsigned char c : header) sum += c;
    std::string digits;
    for (long long v = sum; v > 0; v /= 8) digits.insert(digits.begin(), char('0' + v % 8));
    put(148, std::string(6 - digits.size(), '0') + digits + std::string("\0 ", 2));
    return header;
}

inline QByteArray tarOf(const std::vector<TarEntry>& entries) {
    QByteArray tar;
    for (const TarEntry& entry : entries) {
        tar += tarHeader(entry, entry.content.size()) + entry.content;
        // Content of 700 bytes gets 324 zeros to reach 1024; an exact multiple of 512, or no
        // content, gets none.
        if (entry.content.size() % 512) tar += QByteArray(512 - entry.content.size() % 512, '\0');
    }
    // Two zero blocks mark the end of the archive.
    return tar + QByteArray(1024, '\0');
}

// A pax extended header ('x') holding one record; it describes the entry after it.
inline TarEntry paxHeader(const std::string& key, const std::string& value) {
    const std::string rest = " " + key + "=" + value + "\n";
    // The record's length counts its own digits, so it is searched for upwards. For path=a the
    // rest has 8 bytes and 9 fits at once; for path=ab it has 9, 10 fails and 11 fits.
    size_t length = rest.size() + 1;
    while (std::to_string(length).size() + rest.size() != length) ++length;
    const std::string record = std::to_string(length) + rest;
    return TarEntry{"PaxHeaders/x", 'x', QByteArray(record.data(), qsizetype(record.size()))};
}

inline QByteArray gzip(const QByteArray& data) {
    z_stream z{};
    // Adding 16 to the window bits selects a gzip header and trailer instead of the zlib ones.
    deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // Asked after deflateInit2() so that the bound suits these settings; with that much room a
    // single Z_FINISH call completes the stream.
    QByteArray out(int(deflateBound(&z, uLong(data.size()))) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

} // namespace tessaline::testing
