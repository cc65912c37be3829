// Speed of the navigation bar: a full static paint of a tall bar (in both
// looks, at device pixel ratios 1 and 2), the rebuild of the icon cache,
// the hit tests of one mouse move and one scroll of the items column (drawn
// unseen: the bar is not shown).
#include "navbar/Navrix_ControlPrivate.h"

#include <lumeth/Navrix_Control.h>

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

using lumeth::Navrix_Control;
using lumeth::Navrix_ControlAccess;

// A bar of `menus` menus with `items` items each, every icon its own picture.
std::unique_ptr<Navrix_Control> MakeBar(int width, int height, int menus, int items)
{
    auto bar = std::make_unique<Navrix_Control>();
    bar->resize(width, height);
    bar->setMenusMax(menus);
    for (int m = 1; m <= menus; ++m) {
        bar->setMenuCur(m);
        bar->setMenuItemsMax(items);
    }
    QImage icon(48, 48, QImage::Format_ARGB32);
    for (int m = 1; m <= menus; ++m)
        for (int i = 1; i <= items; ++i) {
            icon.fill(qRgb(m * 20, i * 5, 128));
            Navrix_ControlAccess::Of(*bar).menus->Item(m)->MenuItemItem(i)->Button = icon.copy();
        }
    bar->SetupCache();
    bar->setMenuCur(menus / 2);
    return bar;
}

void BM_StaticPaint240x800(benchmark::State& state)
{
    auto bar = MakeBar(240, 800, 8, 40);
    lumeth::Navrix_ControlPrivate& d = Navrix_ControlAccess::Of(*bar);
    for (auto _ : state) {
        d.menus->Paint();
        benchmark::DoNotOptimize(d.picMenu.Image().constBits());
    }
}
BENCHMARK(BM_StaticPaint240x800)->Unit(benchmark::kMicrosecond);

// The same paint with the second item highlighted, at the device pixel
// ratio of the first argument, in the look of the second (0 classic, 1 flat).
void BM_Paint240x800(benchmark::State& state)
{
    auto bar = MakeBar(240, 800, 8, 40);
    bar->setLook(Navrix_Control::Look(state.range(1)));
    bar->setMenuItemCur(2);
    lumeth::Navrix_ControlPrivate& d = Navrix_ControlAccess::Of(*bar);
    const int ratio = int(state.range(0));
    d.picMenu.setRatio(ratio);
    d.picCache.setRatio(ratio);
    bar->SetupCache();
    for (auto _ : state) {
        d.menus->Paint();
        benchmark::DoNotOptimize(d.picMenu.Image().constBits());
    }
}
BENCHMARK(BM_Paint240x800)
    ->ArgNames({"ratio", "flat"})
    ->ArgsProduct({{1, 2}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

void BM_SetupCache1000Items(benchmark::State& state)
{
    auto bar = MakeBar(240, 800, 10, 100);
    for (auto _ : state)
        bar->SetupCache();
}
BENCHMARK(BM_SetupCache1000Items)->Unit(benchmark::kMillisecond);

void BM_MouseMoveOver1000Items(benchmark::State& state)
{
    auto bar = MakeBar(240, 800, 2, 1000);
    lumeth::Navrix_ControlPrivate& d = Navrix_ControlAccess::Of(*bar);
    int y = 0;
    for (auto _ : state) {
        int hit = 0;
        y = (y + 7) % 800;
        benchmark::DoNotOptimize(d.menus->MouseProcess(0, 120, y, hit));
    }
}
BENCHMARK(BM_MouseMoveOver1000Items)->Unit(benchmark::kMicrosecond);

void BM_ScrollDownAndUp240x800(benchmark::State& state)
{
    auto bar = MakeBar(240, 800, 8, 40);
    lumeth::Navrix_ControlPrivate& d = Navrix_ControlAccess::Of(*bar);
    for (auto _ : state) {
        d.menus->ScrollItemsDown();
        d.menus->ScrollItemsUp();
        benchmark::DoNotOptimize(d.picMenu.Image().constBits());
    }
}
BENCHMARK(BM_ScrollDownAndUp240x800)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
