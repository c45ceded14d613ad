#include "foundation/MirkZipFile.h"

#include "foundation/FindFile.h"
#include "foundation/MirkColors.h"
#include "foundation/MirkPaths.h"
#include "platform/FileIO.h"
#include "platform/ImageList.h"
#include "platform/OsError.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QImage>
#include <QImageWriter>
#include <QRegularExpression>

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 BlockSize = 1024 * 1024;
// Streams up to this size are kept in memory until Close, larger ones in a file.
constexpr qint64 SpillSize = 1024 * 1024;
// A picture is read into memory; a larger entry is no picture of this system.
constexpr qint64 MaxGraphicSize = 64 * 1024 * 1024;

QString Text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The archive's damage error.
QString DamagedText()
{
    return Text("Das ZIP-Archiv ist in sich widersprüchlich (beschädigt).");
}

// libzip's reason as a German text.
QString ZipErrorText(zip_error_t* error)
{
    const int sys = zip_error_code_system(error);
    switch (zip_error_code_zip(error)) {
    case ZIP_ER_NOZIP: return Text("Die Datei ist kein ZIP-Archiv.");
    case ZIP_ER_INCONS: return DamagedText();
    case ZIP_ER_CRC: return Text("Die Prüfsumme stimmt nicht (die Daten sind beschädigt).");
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA: return Text("Die komprimierten Daten sind beschädigt.");
    case ZIP_ER_COMPNOTSUPP: return Text("Die Kompressionsmethode wird nicht unterstützt.");
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD: return Text("Der Eintrag ist verschlüsselt.");
    case ZIP_ER_EOF: return Text("Das ZIP-Archiv endet vorzeitig.");
    case ZIP_ER_MEMORY: return Text("Nicht genügend Arbeitsspeicher.");
    case ZIP_ER_NOENT: return Text("Die Datei existiert nicht.");
    default: break;
    }
    if (zip_error_system_type(error) == ZIP_ET_SYS && sys != 0)
        return SysErrorMessage(WinErrorFromErrno(sys));
    return QString::fromUtf8(zip_error_strerror(error));
}

QString ArchiveErrorText(zip_t* archive)
{
    return ZipErrorText(zip_get_error(archive));
}

QString FileErrorText(zip_file_t* file)
{
    return ZipErrorText(zip_file_get_error(file));
}

class TZipReader {
public:
    TZipReader(zip_t* archive, int index) : FFile(zip_fopen_index(archive, zip_uint64_t(index), 0)) {}
    ~TZipReader()
    {
        if (FFile)
            zip_fclose(FFile);
    }
    TZipReader(const TZipReader&) = delete;
    TZipReader& operator=(const TZipReader&) = delete;
    zip_file_t* File() const { return FFile; }

private:
    zip_file_t* FFile;
};

// The empty archive: the end record of a directory without entries (libzip writes no
// file for an archive without entries).
QByteArray EmptyArchive()
{
    QByteArray bytes(22, '\0');
    std::memcpy(bytes.data(), "PK\x05\x06", 4);
    return bytes;
}

bool IsSymLink(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

// The archive's file as libzip sees it, a writable source: it reads the archive Open found
// (none for a new one) through a descriptor of its own, and writes the new one through the
// descriptor of a file of the user's alone that has no name (CreatePrivateFileBeside),
// which Close puts in place once complete.
class TMirkZipFile::TArchiveFile {
public:
    explicit TArchiveFile(const QString& target) : FTarget(target) { zip_error_init(&FError); }
    ~TArchiveFile()
    {
        DropOutput();
        if (FReadFd >= 0)
            ::close(FReadFd);
        for (TSpill& spill : FSpills) {
            ForgetPrivateFile(spill.Fd, spill.Name);
            ::close(spill.Fd);
        }
        zip_error_fini(&FError);
    }
    TArchiveFile(const TArchiveFile&) = delete;
    TArchiveFile& operator=(const TArchiveFile&) = delete;

    // The archive to add to, read through Fd (taken over); the new one gets Mode.
    void SetOriginal(int fd, qint64 size, mode_t mode)
    {
        FReadFd = fd;
        FReadSize = zip_uint64_t(size);
        FFinalMode = mode;
    }
    mode_t FinalMode() const { return FFinalMode; }
    // The source libzip works on; the object must outlive it.
    zip_source_t* NewSource(zip_error_t* error) { return zip_source_function_create(&Callback, this, error); }
    // The whole archive Data written as the new file (libzip writes none without entries);
    // the errno, or 0.
    int WriteWhole(const QByteArray& data)
    {
        if (!BeginOutput())
            return zip_error_code_system(&FError);
        if (std::fwrite(data.constData(), 1, size_t(data.size()), FOut) != size_t(data.size()) ||
            std::fflush(FOut) != 0)
            return errno != 0 ? errno : EIO;
        FWritten = true;
        return 0;
    }
    // The file written completely; -1 when none was.
    int Written() const { return FOut && FWritten ? ::fileno(FOut) : -1; }
    QByteArray& TempName() { return FTempName; }
    // A file Fd under the temporary name Name that waits for Close to be taken in: its name
    // goes when this object goes, after libzip let go of the file. (Some file systems
    // without unnamed files cannot read a file on once its last name is gone.)
    void KeepSpill(int fd, const QByteArray& name)
    {
        if (name.isEmpty())
            return;
        const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (kept >= 0)
            FSpills.push_back({kept, name});
    }
    // Lets go of the file written (without a name it is gone then).
    void DropOutput()
    {
        if (!FOut)
            return;
        ForgetPrivateFile(::fileno(FOut), FTempName);
        std::fclose(FOut);
        FOut = nullptr;
        FWritten = false;
    }

private:
    static zip_int64_t Callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        return static_cast<TArchiveFile*>(state)->Command(data, length, command);
    }
    zip_int64_t Fail(int code, int sys)
    {
        zip_error_set(&FError, code, sys);
        return -1;
    }
    bool BeginOutput()
    {
        DropOutput();
        const int fd = CreatePrivateFileBeside(FTarget, FTempName);
        if (fd < 0) {
            Fail(ZIP_ER_TMPOPEN, errno);
            return false;
        }
        FOut = ::fdopen(fd, "w+b");
        if (!FOut) {
            const int error = errno;
            ForgetPrivateFile(fd, FTempName);
            ::close(fd);
            Fail(ZIP_ER_TMPOPEN, error);
            return false;
        }
        FWritten = false;
        return true;
    }
    zip_int64_t Command(void* data, zip_uint64_t length, zip_source_cmd_t command);

    QString FTarget;
    zip_error_t FError;
    int FReadFd = -1;
    zip_uint64_t FReadSize = 0;
    zip_uint64_t FReadAt = 0;
    mode_t FFinalMode = PrivateFileMode;
    std::FILE* FOut = nullptr;  // the new archive, buffered as libzip's own file source does
    QByteArray FTempName;       // its name where the file system has no unnamed files
    bool FWritten = false;
    struct TSpill {
        int Fd;  // kept to know the file again by
        QByteArray Name;
    };
    std::vector<TSpill> FSpills;  // named waiting files, removed with this object
};

zip_int64_t TMirkZipFile::TArchiveFile::Command(void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    switch (command) {
    case ZIP_SOURCE_OPEN: FReadAt = 0; return 0;
    case ZIP_SOURCE_READ: {
        if (FReadFd < 0 || FReadAt >= FReadSize)
            return 0;
        const size_t wanted = size_t(std::min(length, FReadSize - FReadAt));
        ssize_t n;
        while ((n = ::pread(FReadFd, data, wanted, off_t(FReadAt))) < 0 && errno == EINTR) {
        }
        if (n < 0)
            return Fail(ZIP_ER_READ, errno);
        FReadAt += zip_uint64_t(n);
        return n;
    }
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: {
        if (length < sizeof(zip_stat_t))
            return Fail(ZIP_ER_INVAL, 0);
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = FReadSize;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&FError, data, length);
    case ZIP_SOURCE_FREE: return 0;  // the object is the archive's owner's
    case ZIP_SOURCE_SEEK: {
        const zip_int64_t at = zip_source_seek_compute_offset(FReadAt, FReadSize, data, length, &FError);
        if (at < 0)
            return -1;
        FReadAt = zip_uint64_t(at);
        return 0;
    }
    case ZIP_SOURCE_TELL: return zip_int64_t(FReadAt);
    case ZIP_SOURCE_BEGIN_WRITE: return BeginOutput() ? 0 : -1;
    case ZIP_SOURCE_WRITE:
        if (std::fwrite(data, 1, size_t(length), FOut) != size_t(length))
            return Fail(ZIP_ER_WRITE, errno);
        return zip_int64_t(length);
    case ZIP_SOURCE_SEEK_WRITE: {
        if (length < sizeof(zip_source_args_seek_t))
            return Fail(ZIP_ER_INVAL, 0);
        const auto* args = static_cast<const zip_source_args_seek_t*>(data);
        if (::fseeko(FOut, off_t(args->offset), args->whence) != 0)
            return Fail(ZIP_ER_SEEK, errno);
        return 0;
    }
    case ZIP_SOURCE_TELL_WRITE: {
        const off_t at = ::ftello(FOut);
        return at < 0 ? Fail(ZIP_ER_TELL, errno) : zip_int64_t(at);
    }
    case ZIP_SOURCE_COMMIT_WRITE:
        // Close puts the file in place: only then are its mode, flush and name settled.
        if (std::fflush(FOut) != 0)
            return Fail(ZIP_ER_WRITE, errno);
        FWritten = true;
        return 0;
    case ZIP_SOURCE_ROLLBACK_WRITE: DropOutput(); return 0;
    // An archive without entries: libzip would remove the file; Close writes the empty one.
    case ZIP_SOURCE_REMOVE: return 0;
    case ZIP_SOURCE_SUPPORTS: return ZIP_SOURCE_SUPPORTS_WRITABLE;
    default: return Fail(ZIP_ER_OPNOTSUPP, 0);
    }
}

TMirkZipFile::TMirkZipFile() = default;

TMirkZipFile::~TMirkZipFile()
{
    try {
        Close();
    } catch (const Exception&) {
        // A destructor cannot report; writers call Close themselves.
    }
}

QString TMirkZipFile::ToZipName(const QString& Name)
{
    return QString(Name).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString TMirkZipFile::ToWinName(const QString& Name)
{
    return QString(Name).replace(QLatin1Char('/'), QLatin1Char('\\'));
}

bool TMirkZipFile::IsValid(const QString& ZipFileName)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(ZipFileName).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive)
        return false;
    zip_discard(archive);
    return true;
}

void TMirkZipFile::Open(const QString& AZipFileName, TZipMode OpenMode)
{
    Close();
    FZipFileName = AZipFileName;
    if (OpenMode == zmClosed)
        return;
    const QByteArray native = QFile::encodeName(AZipFileName);
    const auto raise = [&](zip_error_t* error) {
        const QString reason = ZipErrorText(error);
        const int code = zip_error_code_zip(error);
        zip_error_fini(error);
        if (code == ZIP_ER_NOZIP)
            throw EZipException(Text("Die Datei \"%1\" ist kein gültiges ZIP-Archiv.").arg(AZipFileName));
        throw EZipException(Text("Das ZIP-Archiv \"%1\" kann nicht geöffnet werden. %2").arg(AZipFileName, reason));
    };
    if (OpenMode == zmRead) {
        int code = 0;
        zip_t* archive = zip_open(native.constData(), ZIP_RDONLY, &code);
        if (!archive) {
            zip_error_t error;
            zip_error_init_with_code(&error, code);
            raise(&error);
        }
        FZip = archive;
        FMode = OpenMode;
        ReadNames();
        return;
    }
    // Nothing appears under the name before Close puts the complete archive there: a
    // writer killed on the way leaves no empty or half archive under the user's name, and
    // an archive that stood there stays whole.
    auto file = std::make_unique<TArchiveFile>(AZipFileName);
    int flags = ZIP_CREATE | ZIP_TRUNCATE;
    if (OpenMode == zmReadWrite) {
        // The archive to add to is read through a descriptor of its own (never waiting on a
        // pipe planted under the name); none there, or a link that leads nowhere, gives a
        // new archive.
        const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat st {};
        if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            const int code = S_ISDIR(st.st_mode) ? EISDIR : S_ISREG(st.st_mode) || st.st_mode == 0 ? errno : 0;
            ::close(fd);
            if (code == 0)
                throw EZipException(Text("Die Datei \"%1\" ist kein gültiges ZIP-Archiv.").arg(AZipFileName));
            throw EZipException(Text("Das ZIP-Archiv \"%1\" kann nicht geöffnet werden. %2")
                                    .arg(AZipFileName, SysErrorMessage(WinErrorFromErrno(code))));
        }
        if (fd < 0 && errno != ENOENT) {
            const int code = CaptureErrno();
            throw EZipException(
                Text("Das ZIP-Archiv \"%1\" kann nicht geöffnet werden. %2").arg(AZipFileName, SysErrorMessage(code)));
        }
        if (fd >= 0) {
            file->SetOriginal(fd, st.st_size, st.st_uid == ::geteuid() ? st.st_mode & 0777 : PrivateFileMode);
            flags = ZIP_CREATE;
        }
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = file->NewSource(&error);
    zip_t* archive = source ? zip_open_from_source(source, flags, &error) : nullptr;
    if (!archive) {
        if (source)
            zip_source_free(source);
        raise(&error);
    }
    zip_error_fini(&error);
    FFile = std::move(file);
    FZip = archive;
    FMode = OpenMode;
    ReadNames();
}

void TMirkZipFile::ReadNames()
{
    FNames.clear();
    FIndex.clear();
    const zip_int64_t count = zip_get_num_entries(FZip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // libzip decodes names without the UTF-8 flag that are no UTF-8 as code page 437.
        const char* raw = zip_get_name(FZip, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        FNames.append(ToZipName(QString::fromUtf8(raw ? raw : "")));
    }
    // Duplicates: the first entry of a name is the one found.
    FIndex.clear();
    for (int i = int(FNames.size()) - 1; i >= 0; --i)
        FIndex.insert(FNames.at(i), i);
}

void TMirkZipFile::Close()
{
    if (!FZip)
        return;
    zip_t* archive = FZip;
    const TZipMode mode = FMode;
    const int count = FileCount();
    FZip = nullptr;
    FMode = zmClosed;
    FNames.clear();
    FIndex.clear();
    if (mode == zmRead) {
        zip_discard(archive);
        return;
    }
    if (zip_close(archive) != 0) {
        const QString reason = ArchiveErrorText(archive);
        zip_discard(archive);
        FFile.reset();
        throw EZipException(Text("Das ZIP-Archiv \"%1\" kann nicht geschrieben werden. %2").arg(FZipFileName, reason));
    }
    try {
        CommitArchive(count);
    } catch (...) {
        FFile.reset();
        throw;
    }
    FFile.reset();
}

void TMirkZipFile::CommitArchive(int count)
{
    const auto fail = [&](int code) {
        throw EZipException(Text("Das ZIP-Archiv \"%1\" kann nicht geschrieben werden. %2")
                                .arg(FZipFileName, SysErrorMessage(WinErrorFromErrno(code))));
    };
    // libzip writes no file for an archive without entries; the empty one is written here.
    if (count == 0) {
        if (const int error = FFile->WriteWhole(EmptyArchive()))
            fail(error);
    }
    const int fd = FFile->Written();
    if (fd < 0)
        return;  // an archive added nothing to stays as it was
    // The final mode (best effort: some file systems keep none) and the data on the disk
    // before the file gets its name.
    (void)::fchmod(fd, FFile->FinalMode());
    if (::fsync(fd) != 0)
        fail(errno);
    if (const int error = PutFileInPlace(fd, FFile->TempName(), FZipFileName)) {
        if (error == EEXIST)
            throw EZipException(Text("Das ZIP-Archiv \"%1\" kann nicht geschrieben werden. Sein Name wurde während "
                                     "des Schreibens durch eine andere Datei belegt.")
                                    .arg(FZipFileName));
        fail(error);
    }
}

void TMirkZipFile::RequireOpen(bool forWriting) const
{
    if (!FZip)
        throw EZipException(Text("Das ZIP-Archiv \"%1\" ist nicht geöffnet.").arg(FZipFileName));
    if (forWriting && FMode == zmRead)
        throw EZipException(Text("Das ZIP-Archiv \"%1\" ist nicht zum Schreiben geöffnet.").arg(FZipFileName));
}

QString TMirkZipFile::FileName(int Index) const
{
    if (Index < 0 || Index >= FileCount())
        throw EZipException(Text("Das ZIP-Archiv \"%1\" hat keinen Eintrag %2.").arg(FZipFileName).arg(Index));
    return FNames.at(Index);
}

qint64 TMirkZipFile::UncompressedSize(int Index) const
{
    FileName(Index);
    return StatedSize(Index);
}

qint64 TMirkZipFile::StatedSize(int Index) const
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(FZip, zip_uint64_t(Index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        RaiseEntryError(Index, ArchiveErrorText(FZip));
    // No file of a real archive is that large: a forged size, which callers' limits
    // would take for a negative number.
    if (st.size > zip_uint64_t(std::numeric_limits<qint64>::max()))
        RaiseEntryError(Index, DamagedText());
    return qint64(st.size);
}

int TMirkZipFile::IndexOf(const QString& FileName) const
{
    return FIndex.value(ToZipName(FileName), -1);
}

void TMirkZipFile::RaiseEntryError(int Index, const QString& reason) const
{
    throw EZipException(Text("Der Eintrag \"%1\" des ZIP-Archivs \"%2\" kann nicht gelesen werden. %3")
                            .arg(FNames.value(Index), FZipFileName, reason));
}

// ---- Adding -------------------------------------------------------------------------------

void TMirkZipFile::AddSource(zip_source_t* source, const QString& ArchiveFileName, TZipCompression Compression,
                             quint32 unixMode)
{
    const QString name = ToZipName(ArchiveFileName);
    if (name.isEmpty() || name.endsWith(QLatin1Char('/'))) {
        zip_source_free(source);
        throw EZipException(
            Text("Ungültiger Name \"%1\" für eine Datei im ZIP-Archiv \"%2\".").arg(ArchiveFileName, FZipFileName));
    }
    if (IndexOf(name) >= 0) {
        zip_source_free(source);
        throw EZipException(
            Text("Die Datei \"%1\" ist im ZIP-Archiv \"%2\" bereits vorhanden.").arg(name, FZipFileName));
    }
    const zip_int64_t index = zip_file_add(FZip, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        throw EZipException(Text("Die Datei \"%1\" kann nicht in das ZIP-Archiv \"%2\" aufgenommen werden. %3")
                                .arg(name, FZipFileName, ArchiveErrorText(FZip)));
    }
    zip_set_file_compression(FZip, zip_uint64_t(index), Compression == zcStored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    zip_file_set_external_attributes(FZip, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, (S_IFREG | unixMode) << 16);
    FNames.append(name);
    FIndex.insert(name, int(index));
}

void TMirkZipFile::Add(const QString& FileName, const QString& ArchiveFileName, TZipCompression Compression)
{
    RequireOpen(true);
    const QByteArray native = QFile::encodeName(FileName);
    struct stat st {};
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int code = fd < 0 ? CaptureErrno() : WinErrorFromErrno(S_ISDIR(st.st_mode) ? EISDIR : errno);
        if (fd >= 0)
            ::close(fd);
        throw EFOpenError(FileOpenErrorText(FileName) + SysErrorMessage(code));
    }
    ::close(fd);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_file_create(native.constData(), 0, -1, &error);
    if (!source) {
        const QString reason = ZipErrorText(&error);
        zip_error_fini(&error);
        throw EFOpenError(FileOpenErrorText(FileName) + reason);
    }
    zip_error_fini(&error);
    AddSource(source, ArchiveFileName.isEmpty() ? QFileInfo(FileName).fileName() : ArchiveFileName, Compression,
              st.st_mode & 0777);
}

void TMirkZipFile::Add(const QByteArray& Data, const QString& ArchiveFileName, TZipCompression Compression)
{
    RequireOpen(true);
    // libzip does not take ownership of a buffer of length 0, so an empty entry gets none.
    void* copy = nullptr;
    if (!Data.isEmpty()) {
        copy = std::malloc(size_t(Data.size()));
        if (!copy)
            throw EZipException(Text("Nicht genügend Arbeitsspeicher."));
        std::memcpy(copy, Data.constData(), size_t(Data.size()));
    }
    zip_source_t* source = zip_source_buffer(FZip, copy, zip_uint64_t(Data.size()), copy ? 1 : 0);
    if (!source) {
        std::free(copy);
        throw EZipException(Text("Nicht genügend Arbeitsspeicher."));
    }
    // Bytes have no mode of their own; they may hold tenant data, so only the owner reads them.
    AddSource(source, ArchiveFileName, Compression, PrivateFileMode);
}

void TMirkZipFile::Add(QIODevice& Data, const QString& ArchiveFileName, TZipCompression Compression)
{
    RequireOpen(true);
    QByteArray head;
    while (head.size() <= SpillSize) {
        const QByteArray block = Data.read(BlockSize);
        if (block.isEmpty())
            break;
        head += block;
    }
    if (head.size() <= SpillSize) {
        Add(head, ArchiveFileName, Compression);
        return;
    }
    // A large stream waits in a file of the user's alone beside the archive until Close
    // takes it in, reached through its descriptor only; the file has no name, or keeps a
    // temporary one until Close where the file system has no unnamed files.
    QByteArray spillName;
    const int fd = CreatePrivateFileBeside(FZipFileName, spillName);
    if (fd < 0) {
        const int code = CaptureErrno();
        throw EFCreateError(FileCreateErrorText(FZipFileName) + SysErrorMessage(code));
    }
    FFile->KeepSpill(fd, spillName);
    for (QByteArray block = head; !block.isEmpty(); block = Data.read(BlockSize)) {
        if (!WriteAll(fd, block.constData(), block.size())) {
            const int code = CaptureErrno();
            ::close(fd);
            throw EStreamError(FileWriteErrorText(FZipFileName) + SysErrorMessage(code));
        }
    }
    // libzip reads the file from where it stands when Close takes it in, and closes it with
    // the source.
    std::FILE* spill = ::lseek(fd, 0, SEEK_SET) == 0 ? ::fdopen(fd, "rb") : nullptr;
    if (!spill) {
        const int code = CaptureErrno();
        ::close(fd);
        throw EStreamError(FileWriteErrorText(FZipFileName) + SysErrorMessage(code));
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_filep_create(spill, 0, -1, &error);
    if (!source) {
        const QString reason = ZipErrorText(&error);
        zip_error_fini(&error);
        std::fclose(spill);
        throw EZipException(Text("Die Datei \"%1\" kann nicht in das ZIP-Archiv \"%2\" aufgenommen werden. %3")
                                .arg(ToZipName(ArchiveFileName), FZipFileName, reason));
    }
    zip_error_fini(&error);
    AddSource(source, ArchiveFileName, Compression, PrivateFileMode);
}

void TMirkZipFile::AddDir(const QString& Path, const QString& DestDir, const QString& FileMask)
{
    RequireOpen(true);
    // The finder reports absolute paths; a relative Path is compared in the same form.
    QString root = ExpandFileName(Path);
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    TFindFile finder;
    finder.SetLocation(root);
    finder.SetSubDirs(true);
    finder.FileMask = FileMask;
    finder.FillFiles = true;
    finder.Execute();
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    const QString dest = ToZipName(DestDir);
    for (const QString& file : finder.Files) {
        const QString relative = file.startsWith(prefix) ? file.mid(prefix.size()) : QFileInfo(file).fileName();
        QString name;
        if (dest.isEmpty())
            name = relative;
        else if (relative.isEmpty())
            name = dest;
        else
            name = dest + QLatin1Char('/') + relative;
        Add(file, name, zcDeflate);
    }
}

// ---- Reading ------------------------------------------------------------------------------

bool TMirkZipFile::ExtractToStream(const QString& FileName, QIODevice& Dest)
{
    RequireOpen(false);
    const int index = IndexOf(FileName);
    if (index < 0)
        return false;
    ExtractToStream(index, Dest);
    return true;
}

bool TMirkZipFile::IsLink(int Index) const
{
    RequireOpen(false);
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    return zip_file_get_external_attributes(FZip, zip_uint64_t(Index), 0, &opsys, &attributes) == 0 &&
           opsys == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16);
}

int TMirkZipFile::StoredMode(int Index) const
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(FZip, zip_uint64_t(Index), 0, &opsys, &attributes) != 0 ||
        opsys != ZIP_OPSYS_UNIX || !S_ISREG(attributes >> 16))
        return -1;
    return int((attributes >> 16) & 0777);
}

void TMirkZipFile::ExtractToStream(int Index, QIODevice& Dest)
{
    RequireOpen(false);
    FileName(Index);
    ReadEntry(Index, [&](const char* data, qint64 size) {
        if (Dest.write(data, size) != size)
            throw EStreamError(
                Text("Der Eintrag \"%1\" kann nicht geschrieben werden. %2").arg(FNames.at(Index), Dest.errorString()));
    });
}

void TMirkZipFile::ReadEntry(int Index, const std::function<void(const char* Data, qint64 Size)>& Sink) const
{
    const qint64 stated = StatedSize(Index);
    TZipReader reader(FZip, Index);
    if (!reader.File())
        RaiseEntryError(Index, ArchiveErrorText(FZip));
    // The stated size is what the caller made room for: a stream that ends before it or
    // goes on after it belongs to a damaged (or forged) entry.
    zip_uint64_t left = zip_uint64_t(stated);
    QByteArray buffer(qsizetype(std::min<zip_uint64_t>(left, BlockSize)) + 1, Qt::Uninitialized);
    while (left > 0) {
        const zip_int64_t n =
            zip_fread(reader.File(), buffer.data(), std::min<zip_uint64_t>(left, zip_uint64_t(buffer.size())));
        if (n < 0)
            RaiseEntryError(Index, FileErrorText(reader.File()));
        if (n == 0)
            RaiseEntryError(Index, DamagedText());
        Sink(buffer.constData(), n);
        left -= zip_uint64_t(n);
    }
    // Reading past the end also makes libzip compare the checksum.
    const zip_int64_t more = zip_fread(reader.File(), buffer.data(), 1);
    if (more < 0)
        RaiseEntryError(Index, FileErrorText(reader.File()));
    if (more > 0)
        RaiseEntryError(Index, DamagedText());
}

QString TMirkZipFile::SafeTarget(int Index, const QString& Path, bool CreateSubdirs) const
{
    const QString name = FileName(Index);
    static const QRegularExpression driveLetter(QStringLiteral("^[A-Za-z]:"));
    const QStringList parts = name.split(QLatin1Char('/'));
    const bool outside = name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(driveLetter) ||
                         name.contains(QChar(0)) || parts.contains(QStringLiteral(".."));
    if (outside)
        throw EZipException(Text("Der Eintrag \"%1\" des ZIP-Archivs \"%2\" wird nicht entpackt, denn sein Name "
                                 "führt aus dem Zielordner hinaus.")
                                .arg(name, FZipFileName));
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(FZip, zip_uint64_t(Index), 0, &opsys, &attributes) == 0 &&
        opsys == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16))
        throw EZipException(Text("Der Eintrag \"%1\" des ZIP-Archivs \"%2\" ist eine Verknüpfung und wird nicht "
                                 "entpackt.")
                                .arg(name, FZipFileName));

    const bool isFolder = name.endsWith(QLatin1Char('/'));
    if (isFolder && !CreateSubdirs)
        return QString();
    QStringList folders;
    for (const QString& part : parts)
        if (!part.isEmpty() && part != QStringLiteral("."))
            folders.append(part);
    const QString fileName = isFolder || folders.isEmpty() ? QString() : folders.takeLast();
    if (!CreateSubdirs)
        folders.clear();
    // No link inside the target folder leads the entry elsewhere.
    QString folder = QDir::cleanPath(Path);
    for (const QString& part : folders) {
        folder += QLatin1Char('/') + part;
        if (IsSymLink(folder))
            throw EZipException(Text("Der Eintrag \"%1\" des ZIP-Archivs \"%2\" wird nicht entpackt, denn der "
                                     "Ordner \"%3\" ist eine Verknüpfung.")
                                    .arg(name, FZipFileName, folder));
    }
    return fileName.isEmpty() ? folder + QLatin1Char('/') : folder + QLatin1Char('/') + fileName;
}

void TMirkZipFile::Extract(const QString& FileName, const QString& Path, bool CreateSubdirs)
{
    RequireOpen(false);
    const int index = IndexOf(FileName);
    if (index < 0)
        throw EZipException(
            Text("Die Datei \"%1\" ist im ZIP-Archiv \"%2\" nicht vorhanden.").arg(ToZipName(FileName), FZipFileName));
    Extract(index, Path, CreateSubdirs);
}

void TMirkZipFile::Extract(int Index, const QString& Path, bool CreateSubdirs)
{
    RequireOpen(false);
    const QString target = SafeTarget(Index, Path, CreateSubdirs);
    if (target.isEmpty())
        return;
    TPendingFile pending = ExtractToTemp(Index, target, true, mode_t(ProcessUmask()));
    CommitPending({pending});
}

void TMirkZipFile::ExtractAll(const QString& Path)
{
    RequireOpen(false);
    QList<QPair<int, QString>> targets;
    for (int i = 0; i < FileCount(); ++i)
        targets.append({i, SafeTarget(i, Path, true)});
    ExtractToFiles(targets, Path);
}

void TMirkZipFile::ExtractToFiles(const QList<QPair<int, QString>>& Targets, const QString& SyncFolder,
                                  const std::function<void(int Index)>& Progress)
{
    RequireOpen(false);
    // All files are written first and flushed to the disk together, then renamed into
    // place: as safe as a flush per file, and far quicker for many small files.
    std::vector<TPendingFile> pending;
    const mode_t mask = mode_t(ProcessUmask());
    try {
        for (const auto& target : Targets) {
            if (!target.second.isEmpty())
                pending.push_back(ExtractToTemp(target.first, target.second, false, mask));
            if (Progress)
                Progress(target.first);
        }
        if (pending.empty())
            return;
        const int fd =
            ::open(QFile::encodeName(QDir::cleanPath(SyncFolder)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool synced = fd >= 0 && ::syncfs(fd) == 0;
        const int code = synced ? 0 : CaptureErrno();
        if (fd >= 0)
            ::close(fd);
        if (!synced)
            throw EStreamError(Text("Der Ordner \"%1\" kann nicht geschrieben werden. ").arg(SyncFolder) +
                               SysErrorMessage(code));
    } catch (...) {
        for (const TPendingFile& p : pending)
            ::unlink(p.TempName.constData());
        throw;
    }
    CommitPending(pending);
}

TMirkZipFile::TPendingFile TMirkZipFile::ExtractToTemp(int Index, const QString& target, bool flush, mode_t mask) const
{
    TPendingFile pending;
    pending.Target = target;
    const QString folder = target.endsWith(QLatin1Char('/')) ? target : QFileInfo(target).path();
    if (!QDir().mkpath(folder))
        throw EFCreateError(Text("Der Ordner \"%1\" kann nicht erstellt werden.").arg(folder));
    if (target.endsWith(QLatin1Char('/')))
        return pending;

    zip_stat_t st;
    zip_stat_init(&st);
    zip_stat_index(FZip, zip_uint64_t(Index), 0, &st);

    const int fd = CreateTempBeside(target, pending.TempName);
    if (fd < 0) {
        const int code = CaptureErrno();
        throw EFCreateError(FileCreateErrorText(target) + SysErrorMessage(code));
    }
    const auto fail = [&](const QString& message) {
        ::close(fd);
        ::unlink(pending.TempName.constData());
        throw EZipException(message);
    };
    try {
        ReadEntry(Index, [&](const char* data, qint64 size) {
            if (!WriteAll(fd, data, size))
                throw EStreamError(FileWriteErrorText(target) + SysErrorMessage(CaptureErrno()));
        });
    } catch (const Exception& e) {
        fail(e.Message());
    }
    // Private while the data went in; now the mode the archive stores, as far as the umask
    // allows. An entry without one (of the other platform's archivers) holds tenant data
    // as any other: the user's alone.
    const int stored = StoredMode(Index);
    if (::fchmod(fd, mode_t(stored >= 0 ? stored : PrivateFileMode) & ~mask) != 0)
        fail(FileWriteErrorText(target) + SysErrorMessage(CaptureErrno()));
    if (st.valid & ZIP_STAT_MTIME) {
        const struct timespec times[2] = {{st.mtime, 0}, {st.mtime, 0}};
        ::futimens(fd, times);
    }
    if ((flush && ::fsync(fd) != 0) || ::close(fd) != 0) {
        const int code = CaptureErrno();
        ::unlink(pending.TempName.constData());
        throw EStreamError(FileWriteErrorText(target) + SysErrorMessage(code));
    }
    return pending;
}

void TMirkZipFile::CommitPending(const std::vector<TPendingFile>& pending) const
{
    QStringList folders;
    for (size_t i = 0; i < pending.size(); ++i) {
        const TPendingFile& p = pending[i];
        if (p.TempName.isEmpty())
            continue;
        if (::rename(p.TempName.constData(), QFile::encodeName(p.Target).constData()) != 0) {
            const int code = CaptureErrno();
            for (size_t j = i; j < pending.size(); ++j)
                ::unlink(pending[j].TempName.constData());
            throw EStreamError(FileWriteErrorText(p.Target) + SysErrorMessage(code));
        }
        const QString folder = QFileInfo(p.Target).path();
        if (!folders.contains(folder))
            folders.append(folder);
    }
    // SyncFolderOf takes a path inside the folder to flush.
    for (const QString& folder : folders)
        SyncFolderOf(folder + QStringLiteral("/."));
}

bool TMirkZipFile::IsPasswordProteced(const QString& FileName) const
{
    Q_UNUSED(FileName);
    return false;
}

bool TMirkZipFile::IsFilePasswordValid(const QString& FileName, const QString& APassword) const
{
    Q_UNUSED(FileName);
    Q_UNUSED(APassword);
    return true;
}

// ---- Pictures -----------------------------------------------------------------------------

void TMirkZipFile::GraphicToZip(const QString& FileName, const QImage& Graphic)
{
    if (Graphic.isNull() || Graphic.width() == 0 || Graphic.height() == 0)
        return;
    QByteArray format = QFileInfo(ToZipName(FileName)).suffix().toLower().toLatin1();
    if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format))
        format = "png";
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!Graphic.save(&buffer, format.constData()))
        throw EInvalidGraphic(Text("Das Bild \"%1\" kann nicht gespeichert werden.").arg(FileName));
    buffer.close();
    Add(bytes, FileName, zcDeflate);
}

void TMirkZipFile::GraphicFromZip(const QString& FileName, QImage& Graphic)
{
    const int index = IndexOf(FileName);
    if (index < 0)
        return;
    const qint64 size = UncompressedSize(index);
    if (size > MaxGraphicSize)
        throw EZipException(Text("Der Eintrag \"%1\" des ZIP-Archivs \"%2\" ist mit %3 Bytes zu groß für ein Bild.")
                                .arg(FNames.at(index), FZipFileName)
                                .arg(size));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ExtractToStream(FileName, buffer);
    buffer.close();
    QImage image;
    if (!image.loadFromData(bytes))
        throw EInvalidGraphic(Text("Der Eintrag \"%1\" des ZIP-Archivs \"%2\" ist kein lesbares Bild.")
                                  .arg(FNames.at(index), FZipFileName));
    Graphic = image;
}

void TMirkZipFile::IL_LoadFromZipBmpMap(TImageList& Images, const QString& IconsFile, const QString& MasksFile)
{
    QImage icons;
    QImage masks;
    GraphicFromZip(IconsFile, icons);
    GraphicFromZip(MasksFile, masks);
    ImageListFromStrips(Images, icons, masks);
}
