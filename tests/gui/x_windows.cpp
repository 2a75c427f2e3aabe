// x_windows stack: the titles of the shown top-level windows of an X server, one a line, the
// one in front first, for the scripts that drive the programs under a real X server. Without a
// window manager the programs' windows are the root window's children, which the server lists
// from the bottom of the stack to the top.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

struct Connection {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ~Connection() { xcb_disconnect(c); }
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }
};

std::string title(xcb_connection_t* c, xcb_window_t w) {
    Reply<xcb_get_property_reply_t> p(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                               nullptr),
        &std::free);
    if (!p) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(p.get())),
                       std::size_t(xcb_get_property_value_length(p.get())));
}

bool viewable(xcb_connection_t* c, xcb_window_t w) {
    Reply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr), &std::free);
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
}

int stack() {
    Connection x;
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x.c, xcb_query_tree(x.c, x.root()), nullptr), &std::free);
    if (!tree) return 1;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i)
        if (viewable(x.c, children[i])) {
            const std::string name = title(x.c, children[i]);
            if (!name.empty()) std::printf("%s\n", name.c_str());
        }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "stack") return stack();
    std::fprintf(stderr, "usage: x_windows stack\n");
    return 2;
}
