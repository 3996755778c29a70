#include "qml_face_provider.h"

#include <algorithm>
#include <vector>

namespace vintor {

namespace {

struct Registration
{
    QByteArray name;
    void (*read)(StateScope &scope, const void *provider);
    const void *provider;
};

// A function's own static, so that a face registered from another file's static object finds it
// made, whatever the order the files' statics are made in.
std::vector<Registration> &registrations()
{
    static std::vector<Registration> all;
    return all;
}

} // namespace

void detail::registerQmlFace(QByteArray name, void (*read)(StateScope &, const void *),
                             const void *provider)
{
    registrations().push_back(Registration{std::move(name), read, provider});
}

void readQmlFaces(StateScope &scope)
{
    std::vector<Registration> all = registrations();
    std::stable_sort(all.begin(), all.end(),
                     [](const Registration &a, const Registration &b) { return a.name < b.name; });
    for (const Registration &face : all)
        face.read(scope, face.provider);
}

} // namespace vintor
