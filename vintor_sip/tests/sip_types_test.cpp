/*
 * Pins the observable behaviour of the SIP value types and of the text helpers around them, from
 * reading and writing accounts as JSON to log redaction and the reasons shown to people. Accounts
 * and calls are built by filling a Fields struct and passing it to the constructor, and changes
 * come from copyWith, which returns a new object, so the checks compare separate values. Expected
 * texts are exact, so a change of wording, key order or fallback shows up here. Tables stream
 * their input into the failure message to name the row that broke. The tests share no state and
 * can run in any order.
 */
#include "sip_log_redaction.h"
#include "sip_types.h"
#include "sip_types_json.h"

#include <gtest/gtest.h>

#include <QThread>

using namespace vintor;

using nlohmann::ordered_json;

TEST(SipAccount_FromJson, MinimalObject_TakesDefaults)
{
    // GIVEN only the required keys
    const auto json = ordered_json::parse(R"({"domain":"pbx","username":"100"})");
    // WHEN it is parsed
    const auto a = sipAccountFromJson(json);
    // THEN every other field has its default
    EXPECT_EQ(a.id(), QStringLiteral("default"));
    // An absent optional key reads as no value at all, not as an empty string, so the optional
    // itself is tested.
    EXPECT_FALSE(a.label());
    EXPECT_TRUE(a.tags().isEmpty());
    EXPECT_EQ(a.port(), 5060);
    EXPECT_EQ(a.transport(), SipTransport::udp);
    // List equality is ordered, so this fixes PCMU ahead of PCMA and not just the two names.
    EXPECT_EQ(a.codecs(), (QStringList{QStringLiteral("PCMU"), QStringLiteral("PCMA")}));
    EXPECT_FALSE(a.authUsername());
    EXPECT_FALSE(a.displayName());
    EXPECT_FALSE(a.wsUrl());
}

TEST(SipAccount_FromJson, LenientFields_KeepStringsAndFallBack)
{
    // GIVEN tags with a number, an upper-case transport and explicit nulls
    const auto json = ordered_json::parse(
        R"({"id":null,"domain":"pbx","username":"100","tags":[1,"a","b"],
            "transport":"TLS","label":null,"codecs":["G722"]})");
    // Null id and label count as absent keys here, unlike a label of another type such as 3, which
    // makes the read fail.
    const auto a = sipAccountFromJson(json);
    EXPECT_EQ(a.id(), QStringLiteral("default"));
    // Elements of the wrong type are skipped one by one: the 1 is dropped, and "a" and "b" keep
    // their order.
    EXPECT_EQ(a.tags(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // Transport names match with their case, so "TLS" is unknown and falls back to udp instead of
    // failing. The "tcp" account below shows that a known name is kept and that udp is not simply
    // the answer to everything.
    EXPECT_EQ(a.transport(), SipTransport::udp);
    // A given codec list replaces the default one; PCMU and PCMA are not added to it.
    EXPECT_EQ(a.codecs(), QStringList{QStringLiteral("G722")});
    EXPECT_EQ(sipAccountFromJson(
                  ordered_json::parse(R"({"domain":"d","username":"u","transport":"tcp"})"))
                  .transport(),
              SipTransport::tcp);
}

TEST(SipAccount_FromJson, MissingOrMistypedFields_Fail)
{
    // Shows where leniency ends. Codecs fail on one element that is not a string, while tags only
    // skip it; tags still fail when the value is no list at all. The last row is valid JSON but an
    // array instead of an object.
    const char *cases[] = {
        R"({"username":"100"})",
        R"({"domain":"pbx"})",
        R"({"domain":5,"username":"100"})",
        R"({"domain":"pbx","username":"100","port":"5060"})",
        R"({"domain":"pbx","username":"100","port":5060.5})",
        R"({"domain":"pbx","username":"100","label":3})",
        R"({"domain":"pbx","username":"100","codecs":["PCMU",1]})",
        R"({"domain":"pbx","username":"100","tags":"a"})",
        R"([1,2])",
    };
    // Each text is well-formed JSON, so the exception has to come from the account reader. The
    // JSON library's own parse error is not a std::invalid_argument, so a typo in a row would fail
    // the test instead of passing by accident.
    for (const char *text : cases)
        EXPECT_THROW(sipAccountFromJson(ordered_json::parse(text)), std::invalid_argument) << text;
}

// The range must be checked on the wide value, before it becomes an int. 4294972356 is 2^32 + 5060
// and would wrap to a believable 5060; 18446744073709551615 is 2^64 - 1 and would wrap to -1. One
// more than that fits no 64-bit integer, so the parser holds it as a floating-point number, as it
// does 5060.0 and 5.06e3, and those are refused by type.
TEST(SipAccount_FromJson, Ports_OnlyWholeNumbersFrom1To65535)
{
    // GIVEN stored ports: in range, past it (which a narrowing read wrapped into 5060 and -1)
    // and not whole numbers
    const std::pair<const char *, std::optional<int>> ports[] = {
        {"1", 1},
        {"5060", 5060},
        {"65535", 65535},
        {"4294972356", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"18446744073709551616", std::nullopt},
        {"-4294961236", std::nullopt},
        {"-1", std::nullopt},
        {"0", std::nullopt},
        {"65536", std::nullopt},
        {"5060.0", std::nullopt},
        {"5.06e3", std::nullopt},
        {"\"5060\"", std::nullopt},
        {"true", std::nullopt},
        {"[5060]", std::nullopt},
    };
    for (const auto &[port, expected] : ports) {
        // The port is pasted in unquoted, so the JSON parser itself chooses between integer,
        // float, string, boolean and array; the string row brings its own quotes.
        const auto json = ordered_json::parse(
            std::string(R"({"domain":"pbx","username":"100","port":)") + port + "}");
        // The object is const, and operator[] on a const JSON object requires the key to exist.
        // Every text built above has "port".
        EXPECT_EQ(sipPortFromJson(json["port"]), expected) << port;
        // THEN an account reads only with a port in range; any other is refused, never changed
        if (expected)
            EXPECT_EQ(sipAccountFromJson(json).port(), *expected) << port;
        else
            EXPECT_THROW((void)sipAccountFromJson(json), std::invalid_argument) << port;
    }
}

// The comparison with the dumped text checks key order too, because ordered_json keeps insertion
// order where the library's default JSON type sorts its keys.
TEST(SipAccount_ToJson, EveryField_WrittenInOrderAndRoundTrips)
{
    // GIVEN an account with every optional field but the label
    SipAccount::Fields f;
    // Each field set here that has a default gets another value (port 5070, not 5060; tls, not
    // udp), so a key lost in writing or reading would show in the round trip instead of being
    // hidden by the default.
    f.id = QStringLiteral("l1");
    f.tags = {QStringLiteral("x")};
    f.domain = QStringLiteral("pbx");
    f.port = 5070;
    f.transport = SipTransport::tls;
    f.username = QStringLiteral("100");
    f.authUsername = QStringLiteral("a100");
    f.displayName = QStringLiteral("Recepción");
    f.wsUrl = QStringLiteral("wss://pbx/ws");
    f.codecs = {QStringLiteral("opus")};
    const SipAccount a(f);
    // WHEN written
    const auto json = sipAccountToJson(a);
    // THEN all eleven keys are there, in order, with null for the missing label
    EXPECT_EQ(json.dump(),
              R"({"id":"l1","label":null,"tags":["x"],"domain":"pbx","port":5070,)"
              R"("transport":"tls","username":"100","authUsername":"a100",)"
              R"("displayName":"Recepción","wsUrl":"wss://pbx/ws","codecs":["opus"]})");
    // AND parsing it gives the same JSON back
    EXPECT_EQ(sipAccountToJson(sipAccountFromJson(json)), json);
}

TEST(SipAccount_Derived, TitleAorTargetUriAndText)
{
    SipAccount::Fields f;
    f.domain = QStringLiteral("pbx");
    f.username = QStringLiteral("100");
    // A label of spaces counts as none, so the title falls back to user@domain.
    f.label = QStringLiteral("   ");
    EXPECT_EQ(SipAccount(f).title(), QStringLiteral("100@pbx"));
    f.label = QStringLiteral("  Recepción ");
    EXPECT_EQ(SipAccount(f).title(), QStringLiteral("Recepción"));
    const SipAccount a(f);
    EXPECT_EQ(a.aor(), QStringLiteral("sip:100@pbx"));
    EXPECT_EQ(a.toString(), QStringLiteral("SipAccount(default, sip:100@pbx, udp)"));
    // copyWith takes the new tags and carries the rest over, as the unchanged label on the next
    // line shows.
    EXPECT_EQ(a.copyWith({QStringLiteral("t")}).tags(), QStringList{QStringLiteral("t")});
    EXPECT_EQ(a.copyWith({QStringLiteral("t")}).label(), a.label());

    // The target is trimmed, then handled by form: a bare "100" gets the scheme and the account's
    // domain, "100@other" keeps its own host and gets only the scheme, and a full URI passes
    // unchanged. The scheme is matched in lower case only, so "SIP:x@y" is taken as a user and
    // host and gets "sip:" in front.
    const std::pair<const char *, const char *> targets[] = {
        {" 100 ", "sip:100@pbx"},
        {"100@other", "sip:100@other"},
        {"sips:x@y", "sips:x@y"},
        {"SIP:x@y", "sip:SIP:x@y"},
    };
    for (const auto &[target, uri] : targets)
        EXPECT_EQ(a.targetUri(QString::fromUtf8(target)), QString::fromUtf8(uri)) << target;
}

TEST(SipCall_Derived, RemoteUserTalkTimeAndCopies)
{
    // The user is what lies between the scheme and "@", or all the rest when there is no "@". Only
    // a lower-case scheme is removed: "SIP:bob@x" is still cut at "@" but keeps its prefix.
    const std::pair<const char *, const char *> users[] = {
        {"sip:200@pbx", "200"}, {"sips:alice", "alice"}, {"", ""}, {"SIP:bob@x", "SIP:bob"}};
    for (const auto &[uri, user] : users) {
        SipCall::Fields f;
        f.remoteUri = QString::fromUtf8(uri);
        EXPECT_EQ(SipCall(f).remoteUser(), QString::fromUtf8(user)) << uri;
    }

    // GIVEN a call that never connected
    SipCall::Fields f;
    f.id = QStringLiteral("lp-1-1");
    f.remoteUri = QStringLiteral("sip:200@pbx");
    f.startedAt = QDateTime::currentDateTime();
    const SipCall ringing(f);
    EXPECT_FALSE(ringing.talkTime());
    // Ending a call does not give it a talk time; without a connected stamp there is nothing to
    // count from.
    EXPECT_FALSE(
        ringing.copyWith({.state = CallState::ended, .endedAt = QDateTime::currentDateTime()})
            .talkTime());
    EXPECT_EQ(ringing.toString(),
              QStringLiteral("SipCall(lp-1-1, outgoing, calling, sip:200@pbx)"));

    // WHEN it connects, its live talk time grows with the clock
    const auto connected =
        ringing.copyWith({.state = CallState::connected,
                          .connectedAt = QDateTime::currentDateTime(),
                          .connectedMonotonic = std::chrono::steady_clock::now()});
    const auto first = *connected.talkTime();
    QThread::msleep(30); // the clock moves on by 30 ms
    // The bound is 5 ms under the sleep to leave room for rounding and clock granularity. There is
    // no upper bound, since a busy machine may sleep far longer than asked.
    EXPECT_GE(*connected.talkTime() - first, std::chrono::milliseconds(25));

    // AND a copy never clears a field it was not given
    const auto ended =
        connected.copyWith({.state = CallState::ended, .endReason = QStringLiteral("Colgada")});
    const auto later = ended.copyWith({.muted = true});
    // This stamp was set two copies earlier and has to survive both the copy that ended the call
    // and the one that muted it.
    EXPECT_EQ(later.connectedAt(), connected.connectedAt());
    EXPECT_EQ(later.endReason(), QStringLiteral("Colgada"));
    EXPECT_EQ(later.state(), CallState::ended);
    EXPECT_EQ(later.id(), QStringLiteral("lp-1-1"));
}

TEST(SipCall_TalkTime, WallClockShift_DoesNotChangeMonotonicTalkTime)
{
    // GIVEN a call whose wall-clock stamps are an hour apart (a daylight-saving jump) but whose
    // monotonic stamps are 90 s apart
    const auto t0 = std::chrono::steady_clock::now();
    SipCall::Fields f;
    f.startedAt = QDateTime::currentDateTime();
    f.connectedAt = f.startedAt;
    // The wall clock alone would give 3690 s. With both pairs of stamps present, the monotonic
    // pair has to win and give 90 s.
    f.endedAt = f.startedAt.addSecs(3600 + 90);
    // Both monotonic stamps come from the same t0, so the result is exact and the test needs no
    // sleep.
    f.connectedMonotonic = t0;
    f.endedMonotonic = t0 + std::chrono::seconds(90);
    // THEN the talk time is the monotonic one
    EXPECT_EQ(*SipCall(f).talkTime(), std::chrono::seconds(90));
}

TEST(RegistrationState_Equality, StatusAndMessage)
{
    const RegistrationState failedA(RegistrationStatus::failed, QStringLiteral("403 Forbidden"));
    EXPECT_EQ(failedA,
              RegistrationState(RegistrationStatus::failed, QStringLiteral("403 Forbidden")));
    // The message is part of the identity: a failure with a reason differs from one without, so a
    // listener comparing states sees the reason change.
    EXPECT_NE(failedA, RegistrationState(RegistrationStatus::failed));
    EXPECT_EQ(RegistrationState::registered(), RegistrationState(RegistrationStatus::registered));
    EXPECT_EQ(failedA.toString(), QStringLiteral("failed (403 Forbidden)"));
    EXPECT_EQ(
        AccountRegistration(QStringLiteral("l1"), RegistrationState::registering()).toString(),
        QStringLiteral("AccountRegistration(l1, registering)"));
}

TEST(ValueTypes_EqualityAndText, DevicesRoutesSettingsException)
{
    EXPECT_EQ(AudioDevice(QStringLiteral("a"), QStringLiteral("A"), true, false),
              AudioDevice(QStringLiteral("a"), QStringLiteral("A"), true, false));
    // Only the last flag differs, which is enough to make two devices unequal.
    EXPECT_NE(AudioDevice(QStringLiteral("a"), QStringLiteral("A"), true, false),
              AudioDevice(QStringLiteral("a"), QStringLiteral("A"), true, true));
    // The text shows the second argument, the name, and leaves out the id and both flags.
    EXPECT_EQ(AudioDevice(QStringLiteral("a"), QStringLiteral("Mic"), true, false).toString(),
              QStringLiteral("AudioDevice(Mic)"));
    AudioRoute route{.input = QStringLiteral("in"), .ringtone = QStringLiteral("builtin:x.wav")};
    EXPECT_EQ(route, (AudioRoute{.input = QStringLiteral("in"),
                                 .ringtone = QStringLiteral("builtin:x.wav")}));
    EXPECT_NE(route, AudioRoute{.input = QStringLiteral("in")});
    // Unset members of a route are written as null, so the text always shows all four.
    EXPECT_EQ(route.toString(),
              QStringLiteral(
                  "AudioRoute(input: in, output: null, ringer: null, ringtone: builtin:x.wav)"));
    const CallAudioSettings defaults;
    EXPECT_EQ(defaults.jitterBufferMs, 120);
    EXPECT_TRUE(defaults.echoCancellation);
    EXPECT_EQ(defaults, (CallAudioSettings{120, true}));
    // Equal settings must hash equally, or lookups in a QHash or QSet would miss them.
    EXPECT_EQ(qHash(defaults), qHash(CallAudioSettings{120, true}));
    EXPECT_EQ((CallAudioSettings{200, false}).toString(),
              QStringLiteral("CallAudioSettings(jitterBufferMs: 200, echoCancellation: false)"));
    EXPECT_EQ(SipException(QStringLiteral("Sin respuesta de la central"), 408).toString(),
              QStringLiteral("SipException(408): Sin respuesta de la central"));
    // Without a status code the parentheses disappear altogether; no placeholder number is
    // printed.
    EXPECT_EQ(SipException(QStringLiteral("Número vacío")).toString(),
              QStringLiteral("SipException: Número vacío"));
    EXPECT_STREQ(SipException(QStringLiteral("x")).what(), "SipException: x");
    EXPECT_EQ(toString(CallState::remoteRinging), QStringLiteral("CallState.remoteRinging"));
    EXPECT_EQ(toString(SipTransport::wss), QStringLiteral("SipTransport.wss"));
}

TEST(RingtoneKey, NumbersAndUris_ReduceToTheKey)
{
    // The key is the user part without spaces, parentheses, hyphens and dots, with a leading "+"
    // kept, so different spellings of one number share a ringtone. Here the scheme is removed in
    // any case, unlike in remoteUser, while the letters of the name keep theirs.
    const std::pair<const char *, const char *> cases[] = {
        {" sip:+54 (11) 4555-12.34@pbx ", "+541145551234"},
        {"SIPS:Ana.Perez@x", "AnaPerez"},
        {"200", "200"},
        {"", ""},
    };
    for (const auto &[uri, key] : cases)
        EXPECT_EQ(ringtoneKey(QString::fromUtf8(uri)), QString::fromUtf8(key)) << uri;
}

TEST(RedactSipAuthorization, DigestHeaders_Hidden_OtherLinesKept)
{
    // The two credential lines differ in letter case, in the space after the colon and in their
    // line ending, and both must be caught.
    const QString log =
        QStringLiteral("REGISTER sip:pbx SIP/2.0\r\n"
                       "Authorization: Digest username=\"100\", response=\"abc123\"\r\n"
                       "proxy-authorization:Digest response=\"def\"\n"
                       "Contact: <sip:100@h>\n");
    const QString redacted = redactSipAuthorization(log);
    EXPECT_FALSE(redacted.contains(QStringLiteral("abc123")));
    EXPECT_FALSE(redacted.contains(QStringLiteral("def\"")));
    // The marker is followed directly by the line break, so the whole value is gone, user name
    // included, while CRLF here and LF below survive and the next header stays on its own line.
    EXPECT_TRUE(redacted.contains(QStringLiteral("Authorization: [oculto]\r\n")));
    EXPECT_TRUE(redacted.contains(QStringLiteral("proxy-authorization: [oculto]\n")));
    EXPECT_TRUE(redacted.contains(QStringLiteral("Contact: <sip:100@h>")));
    EXPECT_TRUE(redacted.startsWith(QStringLiteral("REGISTER sip:pbx SIP/2.0")));
}

// GIVEN reasons as the engine writes them WHEN shown to a person THEN a SIP status becomes its
// Spanish meaning with the code; anything else is left as it was.
TEST(SipReasonForPeople, StatusInSpanishWithTheCode_OtherReasonsKept)
{
    // A reason counts as a status only when its first three digits stand alone, so "4860 Busy" is
    // not read as 486. The phrase is optional, as "503" shows. Codes such as 499 and 599 get a
    // general text for their class, and 200 is no failure and stays as written.
    const QList<std::pair<const char *, const char *>> cases{
        {"404 Not Found", "No encontrado (404)"},
        {"486 Busy Here", "Ocupado (486)"},
        {"603 Decline", "Rechazada (603)"},
        {"503", "Servicio no disponible (503)"},
        {"499 Whatever", "Rechazada por el destino (499)"},
        {"599 Odd", "Error del servidor (599)"},
        {"200 OK", "200 OK"},
        {"Colgó el otro lado", "Colgó el otro lado"},
        {"4860 Busy", "4860 Busy"},
        {"", ""},
    };
    for (const auto &[reason, shown] : cases)
        EXPECT_EQ(sipReasonForPeople(QString::fromUtf8(reason)), QString::fromUtf8(shown))
            << reason;
}
