// A certificate for 127.0.0.1 signed by its own key, made fresh for a test: no client trusts it.
#pragma once

#include <QByteArray>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>
#include <optional>

namespace zelvane::fixtures {

// The two halves belong together: the certificate carries the public part of this key and is
// signed with it, so a server must load both from the same call.
struct Credentials {
    QByteArray certificate; // PEM
    QByteArray key;         // PEM, unencrypted
};

inline std::optional<Credentials> selfSignedCertificate() {
    // Each owner frees its object on every return, the early failures included.
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), &EVP_PKEY_free);
    const std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), &X509_free);
    if (!key || !certificate) return std::nullopt;
    // The field counts from zero, so 2 means an X.509 version 3 certificate.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    // Validity starts an hour ago, so a clock slightly behind still accepts it, and ends a day
    // from now.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer equals subject, which makes it self-issued. Every field must be set before the
    // signing below, since the signature covers them.
    X509_set_issuer_name(certificate.get(), name);
    if (X509_sign(certificate.get(), key.get(), EVP_sha256()) == 0) return std::nullopt;

    // The BIO owns the written bytes, so they are copied out before it is freed. A failed write
    // gives an empty array.
    const auto pem = [](auto write) -> QByteArray {
        const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
        if (!bio || !write(bio.get())) return {};
        char* data = nullptr;
        const long length = BIO_get_mem_data(bio.get(), &data);
        return QByteArray(data, qsizetype(length));
    };
    Credentials credentials;
    credentials.certificate = pem([&](BIO* bio) { return PEM_write_bio_X509(bio, certificate.get()) == 1; });
    credentials.key = pem([&](BIO* bio) {
        return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    });
    if (credentials.certificate.isEmpty() || credentials.key.isEmpty()) return std::nullopt;
    return credentials;
}

} // namespace zelvane::fixtures
