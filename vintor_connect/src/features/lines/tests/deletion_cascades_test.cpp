#include "accounts_test_support.h"
#include "features/lines/data/deletion_cascades.h"
#include <vtest/await.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vintor;
using namespace accounts_test;

namespace {

const QString c1 = QStringLiteral("c1");
const QString c2 = QStringLiteral("c2");
const QString l1 = QStringLiteral("l1");
const QString l2 = QStringLiteral("l2");

template <typename Holder> std::unique_ptr<Holder> loaded()
{
    auto holder = std::make_unique<Holder>();
    EXPECT_TRUE(vtest::waitUntil([&] { return holder->isLoaded(); }));
    return holder;
}

FeatureCode centralCode(const QString &central)
{
    FeatureCode::Fields f;
    f.id = QStringLiteral("transfer");
    f.label = QStringLiteral("Transferir");
    f.code = QStringLiteral("*2");
    f.centralId = central;
    return FeatureCode(std::move(f));
}

/// The centrals that hold a code of their own.
QStringList centralsWithCodes(const FeatureCodesNotifier &codes)
{
    QStringList out;
    for (const FeatureCode &code : codes.state())
        if (code.centralId() && !out.contains(*code.centralId()))
            out << *code.centralId();
    return out;
}

/// The real holders of the four stores, loaded, with a central's and a line's settings in each:
/// c1 and c2 with codes, audio profiles and ringtones, l1 and l2 with answering-machine
/// settings, audio profiles and ringtones.
class DeletionCascadesTest : public ShippedConfigTest
{
protected:
    void SetUp() override
    {
        ShippedConfigTest::SetUp();
        codes = loaded<FeatureCodesNotifier>();
        audio = loaded<AudioSettingsNotifier>();
        ringtones = loaded<RingtoneSettingsNotifier>();
        autoAnswer = loaded<AutoAnswerNotifier>();
        AutoAnswerConfig answering;
        answering.enabled = true;
        for (const QString &central : {c1, c2}) {
            ASSERT_TRUE(vtest::await(codes->save(centralCode(central))).isSuccess());
            vtest::await(audio->assign(CascadeLevel::central, central, QStringLiteral("auto")));
            vtest::await(ringtones->assign(CascadeLevel::central, central,
                                           QStringLiteral("builtin:uno.wav")));
        }
        for (const QString &line : {l1, l2}) {
            vtest::await(autoAnswer->save(line, answering));
            vtest::await(audio->assign(CascadeLevel::line, line, QStringLiteral("auto")));
            vtest::await(
                ringtones->assign(CascadeLevel::line, line, QStringLiteral("builtin:dos.wav")));
        }
    }

    void TearDown() override
    {
        autoAnswer.reset();
        ringtones.reset();
        audio.reset();
        codes.reset();
        ShippedConfigTest::TearDown();
    }

    DeletionCascades cascades() const
    {
        return DeletionCascades({.codes = codes.get(),
                                 .audio = audio.get(),
                                 .ringtones = ringtones.get(),
                                 .autoAnswer = autoAnswer.get()});
    }

    std::unique_ptr<FeatureCodesNotifier> codes;
    std::unique_ptr<AudioSettingsNotifier> audio;
    std::unique_ptr<RingtoneSettingsNotifier> ringtones;
    std::unique_ptr<AutoAnswerNotifier> autoAnswer;
};

} // namespace

TEST_F(DeletionCascadesTest, ForgetCentral_ItsCodesAudioAndRingtoneGo_TheOthersStayStored)
{
    // WHEN c1 is deleted
    vtest::await(cascades().forgetCentral(c1));

    // THEN its code, profile and ringtone are gone, c2's and the lines' are kept
    EXPECT_EQ(centralsWithCodes(*codes), QStringList{c2});
    EXPECT_FALSE(audio->state().assignment.own(CascadeLevel::central, c1));
    EXPECT_TRUE(audio->state().assignment.own(CascadeLevel::central, c2));
    EXPECT_FALSE(ringtones->state().own(CascadeLevel::central, c1));
    EXPECT_TRUE(ringtones->state().own(CascadeLevel::central, c2));
    EXPECT_TRUE(ringtones->state().own(CascadeLevel::line, l1));
    EXPECT_TRUE(autoAnswer->has(l1));
    // AND a fresh run reads the same
    restart();
    EXPECT_EQ(centralsWithCodes(*loaded<FeatureCodesNotifier>()), QStringList{c2});
    EXPECT_FALSE(
        loaded<AudioSettingsNotifier>()->state().assignment.own(CascadeLevel::central, c1));
    EXPECT_FALSE(loaded<RingtoneSettingsNotifier>()->state().own(CascadeLevel::central, c1));
}

TEST_F(DeletionCascadesTest, ForgetLine_ItsAnsweringAudioAndRingtoneGo_TheOthersStayStored)
{
    // WHEN l1 is deleted
    vtest::await(cascades().forgetLine(l1));

    // THEN its answering-machine settings, profile and ringtone are gone, l2's and the
    // centrals' are kept
    EXPECT_FALSE(autoAnswer->has(l1));
    EXPECT_TRUE(autoAnswer->has(l2));
    EXPECT_FALSE(audio->state().assignment.own(CascadeLevel::line, l1));
    EXPECT_TRUE(audio->state().assignment.own(CascadeLevel::line, l2));
    EXPECT_FALSE(ringtones->state().own(CascadeLevel::line, l1));
    EXPECT_TRUE(ringtones->state().own(CascadeLevel::line, l2));
    EXPECT_EQ(centralsWithCodes(*codes), (QStringList{c1, c2}));
    // AND a fresh run reads the same
    restart();
    EXPECT_FALSE(loaded<AutoAnswerNotifier>()->has(l1));
    EXPECT_FALSE(loaded<AudioSettingsNotifier>()->state().assignment.own(CascadeLevel::line, l1));
    EXPECT_FALSE(loaded<RingtoneSettingsNotifier>()->state().own(CascadeLevel::line, l1));
}

TEST_F(DeletionCascadesTest, HolderAlreadyGone_IsSkipped_TheRestStillCleared)
{
    // GIVEN the first holder of each cascade destroyed (the program closing)
    const DeletionCascades both = cascades();
    codes.reset();
    autoAnswer.reset();

    // WHEN a central and a line are deleted
    vtest::await(both.forgetCentral(c1));
    vtest::await(both.forgetLine(l1));

    // THEN the holders still there forget them
    EXPECT_FALSE(audio->state().assignment.own(CascadeLevel::central, c1));
    EXPECT_FALSE(ringtones->state().own(CascadeLevel::central, c1));
    EXPECT_FALSE(audio->state().assignment.own(CascadeLevel::line, l1));
    EXPECT_FALSE(ringtones->state().own(CascadeLevel::line, l1));
}

TEST_F(DeletionCascadesTest, EditorGoneBeforeTheClearingEnds_TheClearingRunsToTheEnd)
{
    // GIVEN the clearings started through an editor's copy of the service, as the editors
    // hold it
    auto central = std::make_unique<std::function<QCoro::Task<void>(QString)>>(
        [service = cascades()](QString id) { return service.forgetCentral(std::move(id)); });
    auto line = std::make_unique<std::function<QCoro::Task<void>(QString)>>(
        [service = cascades()](QString id) { return service.forgetLine(std::move(id)); });
    QCoro::Task<void> clearingCentral = (*central)(c1);
    QCoro::Task<void> clearingLine = (*line)(l1);

    // WHEN the editors go while the writes are under way
    central.reset();
    line.reset();
    vtest::await(std::move(clearingCentral));
    vtest::await(std::move(clearingLine));

    // THEN every step was still taken, down to the last holder's
    EXPECT_EQ(centralsWithCodes(*codes), QStringList{c2});
    EXPECT_FALSE(ringtones->state().own(CascadeLevel::central, c1));
    EXPECT_FALSE(autoAnswer->has(l1));
    EXPECT_FALSE(ringtones->state().own(CascadeLevel::line, l1));
}
