#pragma once

#include <vengine/plugin_registry.h>

namespace vplugins {

/// Registers the SQLite plug-in and its channel "vintor/sqlite" with the registrar's messenger.
/// The plug-in lives as long as the registrar's owner; when it goes, every database finishes
/// its queued statements and is closed.
///
/// Protocol (all arguments are maps; SQLite values map to channel values as NULL <-> null,
/// INTEGER <-> int, REAL <-> double, TEXT <-> string, BLOB <-> bytes, and a bool binds as 0/1):
/// - "getDatabasesPath" -> string: the absolute databases folder, created (0700) if missing:
///   ${XDG_DATA_HOME:-$HOME/.local/share}/<name>/databases on Linux, <name> being the data
///   folder name of the application identity (`vengine::applicationIdentity()`); an error
///   while the application has named none.
/// - "openDatabase" {path: absolute string, version: int (optional), readOnly: bool,
///   singleInstance: bool, onConfigure: [sql strings]} -> int database id. The file and its
///   folder are created unless read-only. The onConfigure statements run right after opening,
///   their failures ignored; then, when a version is given on a writable database, it becomes
///   the database's `user_version`. With singleInstance a path that is already open (opened
///   with singleInstance too) gives the same id; one whose close is still pending is opened
///   again only after its queued statements have run and it is closed. Each connection waits up
///   to 5 s for another one holding the file's lock, and a writable one switches the file to
///   WAL where it can (before onConfigure, which may switch it back).
/// - "closeDatabase" {id} -> null, after the statements queued before it have run.
/// - "isOpen" {id} -> bool.
/// - "execute" {id, sql, arguments: list} -> null. The text may hold several statements, run in
///   turn: the arguments bind to the first, later ones must have no parameters, and a failing
///   statement stops the rest (those before it stay applied).
/// - "query" {id, sql, arguments} -> {"columns": [names], "rows": [[values]...]}.
/// - "insert" {id, sql, arguments} -> int: the new row's rowid, 0 when no row was inserted.
/// - "update", "delete" {id, sql, arguments} -> int: the number of rows changed.
///   query, insert, update and delete take exactly one statement.
/// Each database has a worker thread of its own: its statements run there, one after another
/// in the order of the calls, and their answers are given from there. Parameters are always
/// bound, and their number must match the statement's. The path and the SQL text must hold no
/// NUL character. The databases, their workers and these checks are the ones the framework's
/// direct SQLite binding uses too (engine/sqlite), so both refuse the same inputs alike.
/// Errors: "sqlite_error" (SQLite's message; details {"resultCode": primary code,
/// "extendedResultCode": int, "sql": text}); "database_closed" for an unknown or closed id;
/// "bad_args" for missing or mistyped arguments; "io_error" when the databases folder cannot
/// be made. Unknown methods get the not-implemented answer.
void registerSqlitePlugin(vengine::PluginRegistrar *registrar);

} // namespace vplugins
