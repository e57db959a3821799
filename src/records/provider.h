#pragma once
// The database provider: our stand-in for the Jet OLE DB provider. It opens the SQLite
// file named by the Data Source of a connection string, or a register on a PostgreSQL
// server named by a libpq URI; it never creates or alters a register.

#include <QSqlDatabase>
#include <QString>

namespace tovera {

// The connection string template; "%s" takes the full path of the database file.
inline constexpr const char* kConnectionTemplate =
    "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%s;Persist Security Info=False";

// The database file's name, beside the executable.
inline constexpr const char* kDatabaseFileName = "評価調書.mdb";

// The connection string for the database file at `path` (the template with "%s" replaced).
QString connectionStringFor(const QString& path);

// Full path of 評価調書.mdb in the executable's folder (QCoreApplication must exist).
QString databasePathBesideExecutable();

// The settings file beside the program that may name a server register.
inline constexpr const char* kSettingsFileName = "tovera.ini";
// The environment variable that names a server register; it wins over the settings file.
inline constexpr const char* kDatabaseVariable = "TOVERA_DATABASE";

// True for a libpq URI ("postgresql://..." or "postgres://...").
bool isServerUri(const QString& text);

// The register the program opens from the folder `executableFolder`: the URI of
// TOVERA_DATABASE when set and not empty, else the "database" entry of tovera.ini in that
// folder, else the connection string of 評価調書.mdb there.
QString chosenRegister(const QString& executableFolder);

// The parts of a libpq URI "postgresql://user:password@host:port/dbname?key=value&...".
// Percent-encoded parts are decoded (a Unix-socket folder as host is "%2Ftmp%2Fpg").
// Raises EDatabaseError for text that is not such a URI.
struct ServerAddress {
    QString user, password, host, database, options;
    int port = -1;
    // How messages name the register: "host:port/dbname".
    QString shown() const;
};
ServerAddress parseServerUri(const QString& uri);

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens a server register when `connectionString` is a libpq URI (or its Data Source
    // is one): through Qt's QPSQL driver, the password from libpq's own sources (~/.pgpass,
    // PGPASSWORD). A failure raises EDatabaseError naming the server and libpq's reason.
    // Otherwise parses `connectionString` and opens its Data Source as an SQLite 3 database,
    // without a login prompt. Raises EDatabaseError (with the provider's text) for a string it does
    // not understand, a missing file, a file that is not an SQLite database, or a locked
    // one; the connection is then closed. Every connection logs ahead and syncs the log at
    // each commit (journal_mode WAL, synchronous FULL; a file in another journal mode is
    // switched, one we may not write is left as it is), so a commit that returned survives
    // a power cut.
    void open(const QString& connectionString);
    void close();
    bool isOpen() const;
    // The open database (invalid when closed). Owned by the connection.
    QSqlDatabase database() const;
    // The path of the Data Source last opened (the URI for a server register).
    QString path() const { return path_; }
    // True while a server register is open.
    bool isServer() const;

private:
    void openServer(const QString& uri);
    QString name_; // Qt's connection name, unique per Connection
    QString path_;
};

} // namespace tovera
