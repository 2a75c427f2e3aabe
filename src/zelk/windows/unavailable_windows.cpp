// The seam where the input windows after the welcome window join the program: each function
// here raises until its window is written, and is then removed from this file.
#include "zelk/zelk_gui.hpp"

namespace zelk {

void zelk_gui04(ZelkSession&, double) { unavailable("zelk_gui04"); }
void zelk_gui04set(ZelkSession&) { unavailable("zelk_gui04set"); }
void zelk_gui04disp(ZelkSession&) { unavailable("zelk_gui04disp"); }
void zelk_gui05(ZelkSession&, double) { unavailable("zelk_gui05"); }
void zelk_gui05set(ZelkSession&) { unavailable("zelk_gui05set"); }
void zelk_gui05disp(ZelkSession&) { unavailable("zelk_gui05disp"); }
void zelk_gui06(ZelkSession&, double) { unavailable("zelk_gui06"); }
void zelk_gui06set(ZelkSession&) { unavailable("zelk_gui06set"); }
void zelk_gui06disp(ZelkSession&) { unavailable("zelk_gui06disp"); }

}  // namespace zelk
