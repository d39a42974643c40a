// Arbitrary bytes as a table cache file: loaded from memory by a manager, saved and loaded
// again (two rounds must give the same bytes), then loaded from a file next to a small table
// whose values are read and whose cache is saved when the table goes.
#include <partfam/eval.h>
#include <partfam/family.h>
#include <partfam/table.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace partfam;

namespace {

const wchar_t* const kFamilyXml =
    LR"(<Family><FamilyTable><Columns>
<Column ColumnId="RID" ValueType="string"/>
<Column ColumnId="Width" ValueType="double"/>
<Column ColumnId="Length" ValueType="double" ColumnwideValue="{Width}"/>
<Column ColumnId="Name" ValueType="string"/>
</Columns><Rows>
<Row RowId="r1"><Cell ColumnId="RID">r1</Cell><Cell ColumnId="Width">5</Cell><Cell ColumnId="Name">M5</Cell></Row>
<Row RowId="r2"><Cell ColumnId="RID">r2</Cell><Cell ColumnId="Width">8</Cell></Row>
</Rows></FamilyTable></Family>)";

const std::vector<CString> kColumns = {L"RID", L"Width", L"Length", L"Name"};

std::vector<uint8_t> SaveBytes(CValueCacheManager& manager)
{
    CArchive archive;
    manager.Save(kColumns, archive);
    return archive.Bytes();
}

std::vector<uint8_t> Reload(const std::vector<uint8_t>& bytes)
{
    CValueCacheManager manager(L"");
    CArchive archive(bytes.data(), bytes.size());
    manager.Load(archive);
    return SaveBytes(manager);
}

// A folder of our own, in memory where the system offers one: every run saves a file. It goes
// when the fuzzer exits.
struct CacheFolder {
    CacheFolder()
    {
        std::string pattern = (access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm/") : ToUtf8(TempFolder().str())) +
                              "partfam-fuzz-cache-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        folder = FromUtf8(pattern.data(), pattern.size());
        path.Format(L"%ls/TableCache_%u.dat", folder.c_str(), static_cast<unsigned>(UserNumericLocaleId()));
    }
    ~CacheFolder()
    {
        DeleteFileAt(path);
        rmdir(ToUtf8(folder).c_str());
    }
    std::wstring folder;
    CString path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16) return 0;

    {
        CValueCacheManager manager(L"");
        CArchive archive(data, size);
        manager.Load(archive);
        CString value;
        manager.GetValue(L"r1", L"Width", L"en-US", value);
        const std::vector<uint8_t> first = Reload(SaveBytes(manager));
        if (Reload(first) != first) std::abort();
    }

    static CacheFolder cache;
    const std::wstring& folder = cache.folder;
    const CString& path = cache.path;
    if (!WriteFileReplacing(path, data, size)) std::abort();
    {
        CEncapFamily family(kFamilyXml, {LR"(<FamilyStrings xml:lang="en-US"/>)"}, folder.c_str(), nullptr, false);
        CEncapFamilyTable* table = family.GetEncapFamilyTable();
        for (const wchar_t* row : {L"r1", L"r2", L""}) {
            for (const CString& column : kColumns) {
                CString value;
                table->GetValue(row, column, value);
            }
        }
    }
    // A file the table wrote loads whole.
    std::string saved;
    if (!ReadWholeFile(path, saved)) std::abort();
    if (saved != std::string(reinterpret_cast<const char*>(data), size)) {
        CValueCacheManager manager(L"");
        CArchive archive(saved.data(), saved.size());
        if (!manager.Load(archive)) std::abort();
    }
    return 0;
}
