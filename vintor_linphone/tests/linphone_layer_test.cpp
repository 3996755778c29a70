#include "linphone_bindings.h"
#include "linphone_loader.h"
#include "linphone_sip_engine.h"
#include "sip_uri_check.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

#include <dlfcn.h>

using namespace vintor;

TEST(ReadCString, NullEmptyUtf8AndLatin1)
{
    EXPECT_FALSE(readCString(nullptr));
    EXPECT_EQ(readCString(""), QStringLiteral(""));
    EXPECT_TRUE(readCString("")->isEmpty());
    EXPECT_EQ(readCString("Jos\xC3\xA9"), QString::fromUtf8("José"));
    // 0xE9 alone is not UTF-8: the bytes are read as Latin-1 instead
    EXPECT_EQ(readCString("Jos\xE9"), QString::fromUtf8("José"));
}

TEST(ForEachListElement, WalksNodesInOrder)
{
    int a = 1, b = 2;
    BctbxList second{nullptr, nullptr, &b};
    BctbxList first{&second, nullptr, &a};
    std::vector<int> seen;
    forEachListElement(&first, [&](void *e) { seen.push_back(*static_cast<int *>(e)); });
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    forEachListElement(nullptr, [&](void *) { FAIL(); });
}

TEST(LoadLinphone, Paths_FollowTheFrameworksFolder)
{
    // GIVEN no folder, or an empty one, THEN liblinphone alone is opened by its soname
    EXPECT_EQ(linphoneLibraryPaths(std::nullopt), QStringList{QStringLiteral("liblinphone.so.10")});
    EXPECT_EQ(linphoneLibraryPaths(QString()), QStringList{QStringLiteral("liblinphone.so.10")});
    // GIVEN a folder THEN the nine libraries are opened from it in order, the value used as is
    const auto paths = linphoneLibraryPaths(QStringLiteral("/opt/sip/"));
    ASSERT_EQ(paths.size(), 9);
    EXPECT_EQ(paths.first(), QStringLiteral("/opt/sip//libbctoolbox.so.1"));
    EXPECT_EQ(paths.at(7), QStringLiteral("/opt/sip//liblime.so.0"));
    EXPECT_EQ(paths.last(), QStringLiteral("/opt/sip//liblinphone.so.10"));
}

TEST(LoadLinphone, OpenerFailure_StopsAtOnceWithTheLoaderText)
{
    // GIVEN an opener that fails on lime
    QStringList opened;
    auto opener = [&](const QByteArray &path, QString &error) -> void * {
        opened << QString::fromUtf8(path);
        if (path.endsWith("liblime.so.0")) {
            error = QStringLiteral("no such file");
            return nullptr;
        }
        return reinterpret_cast<void *>(opened.size());
    };
    // WHEN the stack is loaded from a folder
    try {
        (void)loadLinphone(QStringLiteral("/f"), opener);
        FAIL() << "no exception";
    } catch (const SipException &e) {
        // THEN the error carries the loader's text and no code, and linphone was not tried
        EXPECT_EQ(e.message(), QStringLiteral("No se pudo cargar liblinphone: no such file"));
        EXPECT_FALSE(e.code());
    }
    EXPECT_EQ(opened.size(), 8);
    // AND with all present the last handle, liblinphone's, is returned
    opened.clear();
    void *handle = loadLinphone(QStringLiteral("/g"), [&](const QByteArray &p, QString &) {
        opened << QString::fromUtf8(p);
        return reinterpret_cast<void *>(opened.size());
    });
    EXPECT_EQ(handle, reinterpret_cast<void *>(9));
}

TEST(LoadLinphone, RealFolderLackingLime_FailsWithSipException)
{
    // GIVEN a folder with links to the installed libraries, except lime
    QTemporaryDir dir;
    for (const auto &path : linphoneLibraryPaths(dir.path())) {
        const QString name = QFileInfo(path).fileName();
        if (name != QLatin1String("liblime.so.0"))
            QFile::link(QStringLiteral("/usr/lib/x86_64-linux-gnu/") + name, path);
    }
    qputenv("VINTOR_LINPHONE_FRAMEWORKS", dir.path().toLocal8Bit());
    // WHEN the stack is loaded
    try {
        (void)loadLinphone();
        ADD_FAILURE() << "no exception";
    } catch (const SipException &e) {
        // THEN the message names the loader's error for lime
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("No se pudo cargar liblinphone: ")));
        EXPECT_TRUE(e.message().contains(QStringLiteral("liblime.so.0")));
    }
    // AND with the complete folder it loads
    QFile::link(QStringLiteral("/usr/lib/x86_64-linux-gnu/liblime.so.0"),
                dir.path() + QStringLiteral("/liblime.so.0"));
    EXPECT_NE(loadLinphone(), nullptr);
    qunsetenv("VINTOR_LINPHONE_FRAMEWORKS");
}

TEST(LinphoneBindings, LibraryLackingASymbol_FailsWithInvalidArgument)
{
    // GIVEN a library with only the first entry point
    void *stub = ::dlopen(VINTOR_LINPHONE_STUB, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(stub, nullptr) << ::dlerror();
    // WHEN the table is built THEN it fails naming the next symbol, not as a SipException
    try {
        LinphoneBindings bindings(stub);
        FAIL() << "table built";
    } catch (const SipException &) {
        FAIL() << "SipException";
    } catch (const std::invalid_argument &e) {
        EXPECT_NE(std::string(e.what()).find("linphone_logging_service_set_log_level_mask"),
                  std::string::npos)
            << e.what();
    }
}

TEST(LinphoneBindings, InstalledLiblinphone_BuildsWithItsSubstitutes)
{
    // GIVEN the installed liblinphone 5.1
    void *library = loadLinphone(std::nullopt, [](const QByteArray &p, QString &error) {
        void *h = ::dlopen(p.constData(), RTLD_NOW | RTLD_GLOBAL);
        if (!h)
            error = QString::fromLocal8Bit(::dlerror());
        return h;
    });
    // WHEN the table is built
    const LinphoneBindings b(library);
    // THEN every entry that 5.1 has is bound, the newer ones stand in through 5.1's forms
    EXPECT_NE(b.linphone_core_iterate, nullptr);
    EXPECT_NE(b.bctbx_list_free_with_data, nullptr);
    EXPECT_NE(b.linphone_factory_set_msplugins_dir, nullptr);
    if (!b.hasCallParamsAccount()) {
        EXPECT_NE(b.linphone_core_get_proxy_config_by_idkey, nullptr);
        EXPECT_NE(b.linphone_call_get_dest_proxy, nullptr);
        EXPECT_NE(b.linphone_proxy_config_get_idkey, nullptr);
    }
    // (liblinphone is entered from a thread marked as its core thread, as the engine does)
    std::thread core([&] {
        LinphoneThreadCheck::markCoreThread();
        EXPECT_STRNE(b.linphone_core_get_version(), "");
    });
    core.join();
}

TEST(LinphoneThreadCheckDeathTest, EnteringLiblinphoneFromAnotherThread_Stops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    void *library = loadLinphone(std::nullopt, [](const QByteArray &p, QString &error) {
        void *h = ::dlopen(p.constData(), RTLD_NOW | RTLD_GLOBAL);
        if (!h)
            error = QString::fromLocal8Bit(::dlerror());
        return h;
    });
    const LinphoneBindings b(library);
    // GIVEN the check on (the tests run with it) WHEN a thread that is not the core thread
    // enters liblinphone THEN the program stops, naming the entry
    ASSERT_TRUE(LinphoneThreadCheck::enabled());
    EXPECT_DEATH(b.linphone_core_get_version(),
                 "liblinphone entered outside its core thread: linphone_core_get_version");
    // AND the core thread itself passes
    std::thread core([&] {
        LinphoneThreadCheck::markCoreThread();
        EXPECT_TRUE(LinphoneThreadCheck::onCoreThread());
        EXPECT_NE(b.linphone_core_get_version(), nullptr);
    });
    core.join();
    EXPECT_FALSE(LinphoneThreadCheck::onCoreThread());
}

TEST(LinphoneSipEngine_Helpers, LineParamAndCaptureLevel)
{
    EXPECT_EQ(LinphoneSipEngine::lineParamValue(QStringLiteral("Recepción 1")),
              QStringLiteral("Recepci_n_1"));
    EXPECT_EQ(LinphoneSipEngine::lineParamValue(QStringLiteral("a-b_c.d")),
              QStringLiteral("a-b_c.d"));
    const std::pair<float, double> levels[] = {
        {0.001f, 0.0}, {0.1f, 2.0 / 3.0}, {-12.0f, 0.8}, {0.0f, 0.0},         {1.5f, 0.0},
        {1.0f, 1.0},   {-30.0f, 0.5},     {-90.0f, 0.0}, {std::nanf(""), 0.0}};
    for (const auto &[volume, level] : levels)
        EXPECT_NEAR(LinphoneSipEngine::levelFromCaptureVolume(volume), level, 1e-3) << volume;
}

namespace {

QByteArray le32(quint32 v)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((v >> (8 * i)) & 0xFF);
    return out;
}

} // namespace

// GIVEN recordings whose header sizes are wrong the way liblinphone's call recorder writes them
// (the data chunk's size is the whole file's) WHEN they are repaired THEN the RIFF size is the
// file's length less 8 and the data size the bytes after the data header; other chunks keep
// theirs, a file that is not a WAV is left as it is, and a missing one is not made.
TEST(LinphoneSipEngine_Helpers, RepairWavSizes_DataSizeIsTheDatasOwn)
{
    QTemporaryDir dir;
    const QByteArray fmt =
        "fmt " + le32(16) + QByteArray::fromHex("01000100401f0000803e000002001000");
    const QByteArray samples(95476, '\x11');
    struct Case
    {
        const char *what;
        QByteArray before;
        QByteArray after;
    };
    const QByteArray list = "LIST" + le32(3) + "abc" + QByteArray(1, '\0');
    const Case cases[] = {
        {"whole file's size as data size",
         "RIFF" + le32(95520 - 8) + "WAVE" + fmt + "data" + le32(95520) + samples,
         "RIFF" + le32(95520 - 8) + "WAVE" + fmt + "data" + le32(95476) + samples},
        {"both sizes zero, a chunk before data",
         "RIFF" + le32(0) + "WAVE" + fmt + list + "data" + le32(0) + samples,
         "RIFF" + le32(quint32(4 + fmt.size() + list.size() + 8 + samples.size())) + "WAVE" + fmt +
             list + "data" + le32(95476) + samples},
        {"already right", "RIFF" + le32(95512) + "WAVE" + fmt + "data" + le32(95476) + samples,
         "RIFF" + le32(95512) + "WAVE" + fmt + "data" + le32(95476) + samples},
        {"not a WAV", QByteArray("OggS") + samples, QByteArray("OggS") + samples},
    };
    for (const Case &c : cases) {
        const QString path = dir.filePath(QStringLiteral("m.wav"));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.before);
        out.close();
        LinphoneSipEngine::repairWavSizes(path);
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray got = in.readAll();
        EXPECT_EQ(got.size(), c.after.size()) << c.what;
        EXPECT_TRUE(got == c.after) << c.what << ": " << got.left(48).toHex().toStdString();
    }
    // AND a recording deleted before it is repaired is not made again
    const QString deleted = dir.filePath(QStringLiteral("borrada.wav"));
    LinphoneSipEngine::repairWavSizes(deleted);
    EXPECT_FALSE(QFileInfo::exists(deleted));
}
