// The feature codes' face, and what their screens make their objects from.
#include "features/centrals/centrals.h"
#include "features/codes/codes.h"
#include "features/codes/presentation/feature_code_screens.h"
#include "features/codes/presentation/feature_codes_qml.h"
#include "qml_face_provider.h"

#include "vintor_namespace.h"

namespace vintor {

VINTOR_LINKED_REGISTRATIONS;

namespace {

// The lambda touches featureCodesProvider only when called with a scope, so building this constant
// does not depend on that provider being initialised first.
const QmlFaceProvider<FeatureCodesQml> featureCodesQmlProvider([](StateScope &scope) {
    return std::make_unique<FeatureCodesQml>(featureCodesProvider.read(scope));
});

// The screens need the centrals as well as the codes, and both are read from the one scope passed
// in.
const QmlFaceProvider<FeatureCodeViews> featureCodeScreenSourcesProvider([](StateScope &scope) {
    return std::make_unique<FeatureCodeViews>(FeatureCodeScreenSources{
        .codes = featureCodesProvider.read(scope), .centrals = centralsProvider.read(scope)});
});

} // namespace

} // namespace vintor
