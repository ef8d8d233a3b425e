#include "Zelvane/Models/APIKeyStore.h"
#include "Fixtures/KeyStoreAnswers.h"
#include "Fixtures/QtTestEnvironment.h"
#include "Fixtures/SecretServiceBus.h"

#include <QSettings>
#include <QtTest>
#include <qt6keychain/keychain.h>

using namespace zelvane;
using namespace zelvane::fixtures;

namespace {

// The item as the keyring holds it, read around the store and its memory.
std::optional<QByteArray> storedBytes() {
    QKeychain::ReadPasswordJob job(APIKeyStore::service);
    job.setAutoDelete(false);
    job.setKey(APIKeyStore::account);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    if (job.error() != QKeychain::NoError) return std::nullopt;
    return job.binaryData();
}

bool storeBytes(const QByteArray& bytes) {
    QKeychain::WritePasswordJob job(APIKeyStore::service);
    job.setAutoDelete(false);
    job.setKey(APIKeyStore::account);
    job.setBinaryData(bytes);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    return job.error() == QKeychain::NoError;
}

} // namespace

class APIKeyStoreTests : public QObject {
    Q_OBJECT
    QtTestEnvironment environment;
    SecretServiceBus bus;

private slots:
    void initTestCase() {
        const QString missing = bus.start();
        if (!missing.isEmpty()) QFAIL(qPrintable(missing));
    }

    void init() {
        qunsetenv("ANTHROPIC_API_KEY");
        QVERIFY(keyStore::save(""));
    }

    void savedKeysAreTrimmedAndLoadBack_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("plain") << "sk-ant-one" << "sk-ant-one";
        QTest::newRow("spaces around") << "  sk-ant-two  " << "sk-ant-two";
        QTest::newRow("trailing newline") << "sk-ant-three\n" << "sk-ant-three";
        QTest::newRow("not ASCII") << "clé-ключ" << "clé-ключ";
    }
    void savedKeysAreTrimmedAndLoadBack() {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QVERIFY(keyStore::save(typed));
        QCOMPARE(storedBytes(), std::optional<QByteArray>(stored.toUtf8()));
        QCOMPARE(keyStore::load(), std::optional<QString>(stored));
        // Never in the settings file.
        QSettings settings;
        for (const QString& name : settings.allKeys()) QVERIFY(!settings.value(name).toString().contains(stored));
    }

    void anEmptyKeyRemovesTheStoredOne_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << " \t\n ";
    }
    void anEmptyKeyRemovesTheStoredOne() {
        QFETCH(QString, typed);
        QVERIFY(keyStore::save("sk-ant-old"));
        QVERIFY(keyStore::save(typed));
        QCOMPARE(storedBytes(), std::nullopt);
        QCOMPARE(keyStore::load(), std::nullopt);
        // Nothing stored is removed as well.
        QVERIFY(keyStore::save(typed));
    }

    void theEnvironmentWins() {
        QVERIFY(keyStore::save("sk-ant-stored"));
        qputenv("ANTHROPIC_API_KEY", " sk-ant-environment ");
        QCOMPARE(APIKeyStore::environmentKey(), std::optional<QString>(" sk-ant-environment "));
        QCOMPARE(keyStore::load(), std::optional<QString>(" sk-ant-environment "));
        qputenv("ANTHROPIC_API_KEY", "");
        QCOMPARE(APIKeyStore::environmentKey(), std::nullopt);
        QCOMPARE(keyStore::load(), std::optional<QString>("sk-ant-stored"));
    }

    void unreadableItemsLoadAsNone_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not UTF-8") << QByteArray("sk-\xFF\xFE");
    }
    void unreadableItemsLoadAsNone() {
        QFETCH(QByteArray, bytes);
        QVERIFY(storeBytes(bytes));
        QCOMPARE(keyStore::load(), std::nullopt);
    }

    // Another program (or another copy of this one) may store or remove the key at any time:
    // each load asks the keyring, and an answer of "none" is never kept.
    void eachLoadSeesTheKeyringAsItIsNow() {
        QCOMPARE(keyStore::load(), std::nullopt);
        QVERIFY(storeBytes("sk-ant-stored-elsewhere"));
        QCOMPARE(keyStore::load(), std::optional<QString>("sk-ant-stored-elsewhere"));
        QVERIFY(storeBytes("sk-ant-replaced-elsewhere"));
        QCOMPARE(keyStore::load(), std::optional<QString>("sk-ant-replaced-elsewhere"));
        QVERIFY(storeBytes(QByteArray()));
        QCOMPARE(keyStore::load(), std::nullopt);
        QVERIFY(storeBytes("sk-ant-back"));
        QCOMPARE(keyStore::load(), std::optional<QString>("sk-ant-back"));
    }

    // The question that does not wait: the answer comes through the event loop, and only to
    // one who is still there.
    void aLookUpAnswersLater() {
        QVERIFY(keyStore::save("sk-ant-stored"));
        qputenv("ANTHROPIC_API_KEY", "sk-ant-environment"); // never the environment's
        QObject asker;
        std::optional<std::optional<QString>> answer;
        APIKeyStore::lookUpStored(&asker, [&](const APIKeyStore::Lookup& lookup) { answer = lookup.key; });
        QVERIFY(!answer);
        QTRY_VERIFY(answer);
        QCOMPARE(*answer, std::optional<QString>("sk-ant-stored"));
        qunsetenv("ANTHROPIC_API_KEY");

        bool answered = false;
        {
            QObject gone;
            APIKeyStore::lookUpStored(&gone, [&](const APIKeyStore::Lookup&) { answered = true; });
        }
        answer.reset();
        APIKeyStore::lookUpStored(&asker, [&](const APIKeyStore::Lookup& lookup) { answer = lookup.key; });
        QTRY_VERIFY(answer);
        QTest::qWait(200); // time for the other answer too
        QVERIFY(!answered);
    }

    // Last: the keyring does not come back for the rest of the process.
    void withoutASecretServiceNothingIsStored() {
        QVERIFY(keyStore::save("sk-ant-before"));
        bus.stopKeyring();
        QCOMPARE(keyStore::save("sk-ant-after").failure, "no Secret Service is running");
        QCOMPARE(keyStore::load(), std::nullopt);
        // Removing fails too: the item could not be deleted.
        QCOMPARE(keyStore::save("").failure, "no Secret Service is running");
        QSettings settings;
        QVERIFY(!settings.allKeys().join(' ').contains("anthropic"));
    }
};

QTEST_MAIN(APIKeyStoreTests)
#include "APIKeyStoreTests.moc"
