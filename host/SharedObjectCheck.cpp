/*
 * Reads a plug-in file's ELF header and program headers with plain file reads, before any loading.
 * It checks that the file is a 64-bit little-endian shared object for the processor this was built
 * for. It also checks that the program header table, any section header table and each segment's
 * file bytes lie inside the file. The first failed check returns its message.
 */
#include "SharedObjectCheck.h"

#include <QFile>

#include <elf.h>

#include <cstring>

namespace qvhost {

namespace {

#if defined(__x86_64__)
constexpr Elf64_Half NativeMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr Elf64_Half NativeMachine = EM_AARCH64;
#else
#error "the plug-in check knows no ELF machine for this processor"
#endif

// Whether [offset, offset + size) lies inside a file of fileSize bytes.
bool inside(uint64_t offset, uint64_t size, uint64_t fileSize)
{
    // Written so nothing can overflow: the offset is checked first, then the size against what
    // remains. Example: offset 100, size 50, file of 120 bytes leaves 20, so the answer is false.
    return offset <= fileSize && size <= fileSize - offset;
}

} // namespace

QString sharedObjectProblem(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("文件无法读取");
    const auto fileSize = static_cast<uint64_t>(file.size());
    Elf64_Ehdr header{};
    // A file shorter than the header, or without the ELF magic, is refused as no shared library.
    if (file.read(reinterpret_cast<char*>(&header), sizeof header) != static_cast<qint64>(sizeof header)
        || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return QStringLiteral("不是共享库文件");
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB
        || header.e_machine != NativeMachine)
        return QStringLiteral("不是本机的64位共享库");
    if (header.e_type != ET_DYN)
        return QStringLiteral("不是共享库文件");
    // The entry size must match so that each later read of one Elf64_Phdr lands on the next
    // header. The table size is multiplied in 64 bits.
    if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0
        || !inside(header.e_phoff, uint64_t(header.e_phnum) * sizeof(Elf64_Phdr), fileSize))
        return QStringLiteral("程序头不完整");
    // Section headers are optional (offset 0 means none), but when present they too must lie
    // inside the file.
    if (header.e_shoff != 0
        && (header.e_shentsize != sizeof(Elf64_Shdr)
            || !inside(header.e_shoff, uint64_t(header.e_shnum) * sizeof(Elf64_Shdr), fileSize)))
        return QStringLiteral("节头超出文件末尾，文件不完整");
    if (!file.seek(static_cast<qint64>(header.e_phoff)))
        return QStringLiteral("程序头不完整");
    for (Elf64_Half i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        if (file.read(reinterpret_cast<char*>(&segment), sizeof segment) != static_cast<qint64>(sizeof segment))
            return QStringLiteral("程序头不完整");
        // A segment with no file bytes maps nothing from the file and is skipped.
        if (segment.p_filesz > 0 && !inside(segment.p_offset, segment.p_filesz, fileSize))
            return QStringLiteral("程序段超出文件末尾，文件不完整");
    }
    return QString();
}

} // namespace qvhost
