/*
 * Exports the marked symbols when VENGINE_BUILDING is defined, otherwise imports them.
 */
#pragma once

#include <QtGlobal>

#if defined(VENGINE_BUILDING)
#define VENGINE_EXPORT Q_DECL_EXPORT
#else
#define VENGINE_EXPORT Q_DECL_IMPORT
#endif
