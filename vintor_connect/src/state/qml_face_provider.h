#pragma once

#include "qml_face.h"
#include "state_scope.h"

#include <QByteArray>

#include <memory>
#include <utility>

namespace vintor {

namespace detail {
/// Adds a face's accessor to those `readQmlFaces` reads; `name` orders them.
void registerQmlFace(QByteArray name, void (*read)(StateScope &scope, const void *provider),
                     const void *provider);
} // namespace detail

/// The accessor of what QML reads as a singleton: a holder's face, or the sources of the
/// objects a view makes. The value is handed to the views (`QmlInstance<Face>::install`) as it
/// is made, and the accessor registers itself as it is defined, so that `readQmlFaces` makes
/// it with every other: no list names the faces. Defined in a file of its feature's library
/// that every program linking the library links (`vintor_link_registrations`), since nothing
/// else may name it.
template <typename Face> class QmlFaceProvider : public Provider<Face>
{
public:
    explicit QmlFaceProvider(typename Provider<Face>::Create create)
        : Provider<Face>([create = std::move(create)](StateScope &scope) {
              std::unique_ptr<Face> face = create(scope);
              QmlInstance<Face>::install(face.get());
              return face;
          })
    {
        detail::registerQmlFace(
            QByteArray(Face::staticMetaObject.className()),
            [](StateScope &scope, const void *provider) {
                static_cast<const QmlFaceProvider *>(provider)->read(scope);
            },
            this);
    }
};

/// Makes every face and views' sources registered with `QmlFaceProvider` in the program (one
/// each, in the scope), and so hands them to the views as their singletons. Each reads the
/// holders it shows before it is made; the faces are read in the order of their class names,
/// the same in every program whatever order its files were linked in.
void readQmlFaces(StateScope &scope);

} // namespace vintor

/// Defines the symbol that the link options of the file's library name
/// (`vintor_link_registrations` in cmake/VintorFeatures.cmake), so that every program or shared
/// library linking the library links this file and makes its registrations.
#define VINTOR_LINKED_REGISTRATIONS extern "C" const int VINTOR_REGISTRATIONS_ANCHOR = 1
