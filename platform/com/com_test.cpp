/*
 * Exercises the in-process server layer against a test server built as a shared object. It covers
 * Guid parsing, printing and ordering, both at compile time and at run time. It then covers Module
 * loading and refusal, object creation through the server's class factory, refusal of aggregation,
 * and the module's unload count. The Loader fixture loads the server from the absolute path in
 * HVQ9_COM_TEST_SERVER for each test. Every test declares its ComPtrs after the module, so they
 * are released before the module's destructor asks DllCanUnloadNow whether it may close the
 * handle.
 */
#include <gtest/gtest.h>

#include "platform/com/loader.h"
#include "test_server.h"

namespace {

using namespace hv::com;

TEST(Guid, ParsesPrintsAndCompares) {
    constexpr Guid a = MakeGuid("{6D6ABF26-9F38-11D1-882A-00C04FB961EC}");
    // MakeGuid is consteval, so the parsed fields can be checked with static_assert: the first
    // eight digits fill data1, and the next two groups fill data2 and data3.
    static_assert(a.data1 == 0x6D6ABF26 && a.data2 == 0x9F38 && a.data3 == 0x11D1);
    static_assert(a.data4[0] == 0x88 && a.data4[1] == 0x2A && a.data4[7] == 0xEC);
    EXPECT_EQ(ToString(a), "{6D6ABF26-9F38-11D1-882A-00C04FB961EC}");
    Guid b = a;
    EXPECT_EQ(a, b);
    b.data4[7] ^= 1;  // a difference in the last byte counts
    EXPECT_NE(a, b);
    // The defaulted ordering compares data1, data2, data3 and then the data4 bytes in turn, so
    // flipping the low bit of the last byte (0xEC to 0xED) makes b the larger.
    EXPECT_LT(a, b);
    // E_FAIL is negative as an int32 but prints as its eight unsigned hex digits.
    EXPECT_EQ(HresultText(E_FAIL), "0x80004005");
}

class Loader : public ::testing::Test {
  protected:
    std::unique_ptr<Module> LoadServer() {
        std::string why;
        auto m = Module::Load(HVQ9_COM_TEST_SERVER, &why);
        // Records a failure with the loader's reason but still returns, so each caller follows
        // with ASSERT_TRUE.
        EXPECT_TRUE(m) << why;
        return m;
    }
};

TEST_F(Loader, RefusesWhatIsNotAServerByAbsolutePath) {
    const struct {
        std::filesystem::path path;
        const char* reason;
    } cases[] = {
        {std::filesystem::path(HVQ9_COM_TEST_SERVER).filename(), "not an absolute path"},
        {"/nonexistent/plugin.so", "plugin.so"},
        {HVQ9_COM_NO_ENTRY, "DllGetClassObject is not exported"},
    };
    // The first case is the server's bare file name, which is relative. The second does not exist,
    // and its file name is expected within the loader's error text. The third loads but lacks
    // DllGetClassObject.
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(Module::Load(c.path, &why), nullptr) << c.path;
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}

TEST_F(Loader, MakesObjectsAndAnswersForUnknownClassesAndInterfaces) {
    auto module = LoadServer();
    ASSERT_TRUE(module);
    ComPtr<ICounter> counter;
    ASSERT_EQ(CreateInstance(*module, kCLSID_Counter, kIID_Counter, counter), S_OK);
    EXPECT_EQ(counter->Next(), 1);
    EXPECT_EQ(counter->Next(), 2);

    // The same object through IUnknown, and nothing for an interface it lacks.
    void* unknown = nullptr;
    ASSERT_EQ(counter->QueryInterface(IID_IUnknown, &unknown), S_OK);
    static_cast<IUnknown*>(unknown)->Release();
    // Points the slot at something non-null first, so the check below shows that a failed query
    // clears it.
    void* none = &unknown;
    // A class id is not an interface the object offers.
    EXPECT_EQ(counter->QueryInterface(kCLSID_Counter, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);

    void* out = &unknown;
    // An interface id passed as the class id names no class of the server.
    EXPECT_EQ(module->CreateInstance(kIID_Counter, kIID_Counter, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    // The class exists, but a Counter offers only kIID_Counter and IUnknown, so its QueryInterface
    // refuses IClassFactory and the slot is cleared.
    EXPECT_EQ(module->CreateInstance(kCLSID_Counter, IID_IClassFactory, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
}

TEST_F(Loader, FactoryRefusesAggregation) {
    auto module = LoadServer();
    ASSERT_TRUE(module);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(module->GetClassObject(kCLSID_Counter, factory), S_OK);
    ComPtr<ICounter> outer;
    ASSERT_EQ(factory->CreateInstance(nullptr, kIID_Counter, outer.out()), S_OK);
    void* out = nullptr;
    // Any non-null outer counts as aggregation; the factory checks the pointer and never calls it.
    EXPECT_EQ(factory->CreateInstance(outer.get(), kIID_Counter, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
}

TEST_F(Loader, CanUnloadOnlyAfterTheLastReleaseAndUnlock) {
    auto module = LoadServer();
    ASSERT_TRUE(module);
    // The module count covers live Counters, live factories and held locks; all are zero here.
    EXPECT_EQ(module->CanUnloadNow(), S_OK);
    ComPtr<ICounter> counter;
    ASSERT_EQ(CreateInstance(*module, kCLSID_Counter, kIID_Counter, counter), S_OK);
    ComPtr<ICounter> second = counter;  // two references, one object
    // Module::CreateInstance has already released its factory, so only the one Counter is counted;
    // the copy adds a reference, not an object.
    EXPECT_EQ(module->CanUnloadNow(), S_FALSE);
    counter.Reset();
    EXPECT_EQ(module->CanUnloadNow(), S_FALSE);
    second.Reset();
    // The last Release deletes the Counter, and its destructor brings the count back to zero.
    EXPECT_EQ(module->CanUnloadNow(), S_OK);

    ComPtr<IClassFactory> factory;
    ASSERT_EQ(module->GetClassObject(kCLSID_Counter, factory), S_OK);
    // The count is now 2: one for the factory and one for the lock.
    ASSERT_EQ(factory->LockServer(true), S_OK);
    factory.Reset();
    EXPECT_EQ(module->CanUnloadNow(), S_FALSE);  // the lock outlives the factory
    ASSERT_EQ(module->GetClassObject(kCLSID_Counter, factory), S_OK);
    // A second factory can undo the first one's lock, since both count into the same module
    // counter.
    ASSERT_EQ(factory->LockServer(false), S_OK);
    factory.Reset();
    EXPECT_EQ(module->CanUnloadNow(), S_OK);
}

}  // namespace
