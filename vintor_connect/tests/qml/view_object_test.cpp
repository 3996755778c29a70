// A view object takes its sources once, refuses incomplete ones where it is made, and lets
// go of all of them when one goes.

#include "value_holder.h"
#include "view_object.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

using namespace vintor;

namespace {

struct ProbeSources
{
    ValueHolder<int> *count = nullptr;
    ValueHolder<int> *step = nullptr;
    std::function<void(int)> report;
    /// Optional: the probe goes without it.
    ValueHolder<int> *extra = nullptr;

    VINTOR_REQUIRED_SOURCES(count, step, report)
};

class ProbeViews;

/// Shows `count` times `step`, and reports it on `run`.
class Probe : VINTOR_VIEW_OBJECT(ProbeViews, ProbeSources)
{
    Q_OBJECT
    Q_PROPERTY(ProbeViews *sources READ sources WRITE setSources NOTIFY sourcesChanged REQUIRED)
    Q_PROPERTY(int shown READ shown NOTIFY shownChanged)
public:
    explicit Probe(QObject *parent = nullptr) : ViewObject(parent) {}
    explicit Probe(Sources sources, QObject *parent = nullptr) : ViewObject(parent)
    {
        take(std::move(sources));
    }

    [[nodiscard]] int shown() const { return _shown; }
    Q_INVOKABLE void run()
    {
        if (wired())
            in().report(in().count->state() * in().step->state());
    }

Q_SIGNALS:
    void shownChanged();

protected:
    void wire() override
    {
        follow(in().count, &ValueHolderBase::stateChanged, [this] { _show(); });
        follow(in().step, &ValueHolderBase::stateChanged, [this] { _show(); });
        _show();
    }

private:
    void _show()
    {
        // No check per source: the probe runs this only while it is wired.
        _shown = in().count->state() * in().step->state();
        Q_EMIT shownChanged();
    }

    int _shown = 0;
};

class ProbeViews : public ViewSources<ProbeSources>
{
    Q_OBJECT
public:
    using ViewSources::ViewSources;
};

struct World
{
    ValueHolder<int> count{2};
    ValueHolder<int> step{3};
    QList<int> reported;

    [[nodiscard]] ProbeSources sources()
    {
        return {&count, &step, [this](int value) { reported << value; }, nullptr};
    }
};

TEST(ViewObject, TakenInCpp_IncompleteSources_RefusedNamingWhatIsMissing)
{
    struct Case
    {
        const char *name;
        std::function<void(ProbeSources &)> spoil;
        QString missing;
    };
    const QList<Case> cases{
        {"one holder", [](ProbeSources &s) { s.step = nullptr; }, QStringLiteral("step")},
        {"a function", [](ProbeSources &s) { s.report = {}; }, QStringLiteral("report")},
        {"two",
         [](ProbeSources &s) {
             s.count = nullptr;
             s.report = {};
         },
         QStringLiteral("count, report")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // GIVEN sources with something required left out
        World world;
        ProbeSources sources = world.sources();
        c.spoil(sources);
        // WHEN a probe is made over them
        // THEN it is refused, and the error names the class and what is missing
        try {
            Probe probe(sources);
            ADD_FAILURE() << "incomplete sources were taken";
        } catch (const std::invalid_argument &error) {
            EXPECT_EQ(QString::fromUtf8(error.what()),
                      QStringLiteral("Probe: faltan sus fuentes: ") + c.missing);
        }
    }
}

TEST(ViewObject, TakenInCpp_CompleteWithoutOptional_FollowsItsSources)
{
    // GIVEN complete sources without the optional one
    World world;
    Probe probe(world.sources());
    // THEN the probe is wired and shows them, following their changes
    EXPECT_TRUE(probe.wired());
    EXPECT_EQ(probe.shown(), 6);
    world.step.set(5);
    EXPECT_EQ(probe.shown(), 10);
    probe.run();
    EXPECT_EQ(world.reported, QList<int>{10});
}

TEST(ViewObject, SourceGoes_ObjectLetsGoOfAll_AndDoesNothing)
{
    // GIVEN a probe over two holders, one of which goes
    World world;
    auto step = std::make_unique<ValueHolder<int>>(3);
    ProbeSources sources = world.sources();
    sources.step = step.get();
    Probe probe(sources);
    step.reset();
    // WHEN the other one changes and the view runs the action
    world.count.set(7);
    probe.run();
    // THEN the probe, unwired, read nothing (the gone holder least of all)
    EXPECT_FALSE(probe.wired());
    EXPECT_EQ(probe.shown(), 6);
    EXPECT_TRUE(world.reported.isEmpty());
}

struct MadeByView
{
    std::unique_ptr<QObject> object;
    QStringList warnings;
};

MadeByView makeInQml(QQmlEngine &engine, const QByteArray &qml)
{
    MadeByView made;
    engine.setOutputWarningsToStandardError(false);
    QObject::connect(&engine, &QQmlEngine::warnings, &engine, [&made](const QList<QQmlError> &es) {
        for (const QQmlError &e : es)
            made.warnings << e.toString();
    });
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("file:///probe/ProbeScreen.qml")));
    made.object.reset(component.create());
    EXPECT_TRUE(made.object) << component.errorString().toStdString();
    return made;
}

TEST(ViewObject, MadeByAView_IncompleteOrNoSources_WarningOnTheViewsLine)
{
    struct Case
    {
        const char *name;
        bool installed;
        QString expected;
    };
    const QList<Case> cases{
        {"incomplete", true, QStringLiteral("Probe: faltan sus fuentes: step")},
        {"not installed", false, QStringLiteral("Probe: faltan sus fuentes: sources")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // GIVEN the views' sources a view hands over, incomplete or none
        World world;
        ProbeSources sources = world.sources();
        sources.step = nullptr;
        ProbeViews views(sources);
        QQmlEngine engine;
        qmlRegisterType<Probe>("ViewObjectTest", 1, 0, "Probe");
        engine.rootContext()->setContextProperty(QStringLiteral("probeViews"),
                                                 c.installed ? &views : nullptr);
        // WHEN a view makes a probe over them
        MadeByView made = makeInQml(engine, "import QtQml\nimport ViewObjectTest\n"
                                            "QtObject {\n"
                                            "    property Probe probe: Probe {\n"
                                            "        sources: probeViews\n"
                                            "    }\n"
                                            "}\n");
        ASSERT_TRUE(made.object);
        // THEN the warning names the view's file and line and what is missing, and the
        // probe shows nothing
        ASSERT_EQ(made.warnings.size(), 1) << made.warnings.join(u'\n').toStdString();
        EXPECT_TRUE(
            made.warnings.first().startsWith(QStringLiteral("file:///probe/ProbeScreen.qml:4")))
            << made.warnings.first().toStdString();
        EXPECT_TRUE(made.warnings.first().endsWith(c.expected))
            << made.warnings.first().toStdString();
        auto *probe = made.object->property("probe").value<Probe *>();
        ASSERT_NE(probe, nullptr);
        EXPECT_FALSE(probe->wired());
        EXPECT_EQ(probe->shown(), 0);
    }
}

TEST(ViewObject, MadeByAView_CompleteSources_TakenOnceAndGoneWithTheViews)
{
    // GIVEN complete views' sources handed to a probe a view makes
    World world;
    auto views = std::make_unique<ProbeViews>(world.sources());
    QQmlEngine engine;
    qmlRegisterType<Probe>("ViewObjectTest", 1, 0, "Probe");
    engine.rootContext()->setContextProperty(QStringLiteral("probeViews"), views.get());
    MadeByView made = makeInQml(engine, "import QtQml\nimport ViewObjectTest\n"
                                        "QtObject {\n"
                                        "    property Probe probe: Probe { sources: probeViews }\n"
                                        "    property int shown: probe.shown\n"
                                        "}\n");
    ASSERT_TRUE(made.object);
    auto *probe = made.object->property("probe").value<Probe *>();
    ASSERT_NE(probe, nullptr);
    // THEN the view reads what the probe shows, and follows it
    EXPECT_TRUE(made.warnings.isEmpty()) << made.warnings.join(u'\n').toStdString();
    EXPECT_EQ(made.object->property("shown").toInt(), 6);
    world.count.set(4);
    EXPECT_EQ(made.object->property("shown").toInt(), 12);
    // WHEN other sources are handed to it later
    ProbeViews other(world.sources());
    probe->setSources(&other);
    // THEN it keeps the first ones
    EXPECT_EQ(probe->sources(), views.get());
    // WHEN the views' sources go (with the application's scope) before the view
    views.reset();
    world.count.set(5);
    // THEN the probe follows nothing any more
    EXPECT_FALSE(probe->wired());
    EXPECT_EQ(made.object->property("shown").toInt(), 12);
}

} // namespace

#include "view_object_test.moc"
