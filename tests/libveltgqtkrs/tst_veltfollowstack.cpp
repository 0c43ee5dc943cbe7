#include "krstest.h"

#include "veltlibrary.h"

namespace {

int g_freed = 0;

void countFree(void *)
{
    ++g_freed;
}

// What a stack shows: its size, its top and every entry.
QString view(pANTLR3_STACK stack)
{
    QString text = QString::number(stack->size(stack)) + QLatin1Char(':')
        + QString::number(reinterpret_cast<quintptr>(stack->peek(stack)));
    for (ANTLR3_UINT32 i = 0; i < stack->size(stack); ++i)
        text += QLatin1Char(' ') + QString::number(reinterpret_cast<quintptr>(stack->get(stack, i)));
    return text;
}

} // namespace

class TstVeltFollowStack : public QObject
{
    Q_OBJECT

private slots:
    void keepsStepWithTheRuntimesStack();
};

// The stacks take the same pushes and pops, past the vector's own room and back, with pops
// on an empty stack and entries that must be released when they go; after every step they
// show the same entries, top and answers, and release alike. The third is driven as the
// generated parser drives its stack, by veltFollowPush and veltFollowPop (an entry to be
// released is pushed through the stack, as only other callers push such entries).
void TstVeltFollowStack::keepsStepWithTheRuntimesStack()
{
    pANTLR3_STACK runtime = antlr3StackNew(0);
    pANTLR3_STACK own = antlr3StackNew(0);
    pANTLR3_STACK inlined = antlr3StackNew(0);
    QVERIFY(runtime != nullptr && own != nullptr && inlined != nullptr);
    veltUseInPlaceFollowStack(own);
    veltUseInPlaceFollowStack(inlined);
    static char entries[64];
    const QByteArray steps = "pp-p--- " + QByteArray(40, 'p') + "-p-P-P" + QByteArray(45, '-') + "pP-pP";
    for (const char step : steps) {
        int freedByRuntime = 0;
        int freedByOwn = 0;
        const int before = int(runtime->size(runtime));
        void *entry = &entries[before % sizeof entries];
        if (step == '-') {
            g_freed = 0;
            void *runtimeTop = runtime->pop(runtime);
            freedByRuntime = g_freed;
            g_freed = 0;
            QCOMPARE(own->pop(own), runtimeTop);
            freedByOwn = g_freed;
            g_freed = 0;
            veltFollowPop(inlined);
            QCOMPARE(g_freed, freedByRuntime);
        } else if (step != ' ') {
            void (*release)(void *) = step == 'P' ? countFree : nullptr;
            QCOMPARE(bool(own->push(own, entry, release)), bool(runtime->push(runtime, entry, release)));
            if (release != nullptr)
                inlined->push(inlined, entry, release);
            else
                veltFollowPush(inlined, entry);
        }
        QCOMPARE(freedByOwn, freedByRuntime);
        QCOMPARE(view(own), view(runtime));
        QCOMPARE(view(inlined), view(runtime));
    }
    QVERIFY(own->size(own) > 0);
    g_freed = 0;
    runtime->free(runtime);
    const int freedByRuntime = g_freed;
    g_freed = 0;
    own->free(own);
    QCOMPARE(g_freed, freedByRuntime);
    g_freed = 0;
    inlined->free(inlined);
    QCOMPARE(g_freed, freedByRuntime);
}

QTEST_APPLESS_MAIN(TstVeltFollowStack)
#include "tst_veltfollowstack.moc"
