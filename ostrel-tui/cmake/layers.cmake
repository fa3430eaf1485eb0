# The layers of ostrel_tui, lowest first, each with the folders under ostrel_tui/ that belong to it. A source
# may include headers of its own layer and of the layers below, never of a layer above (check_layers.cmake
# fails the build on such an include), and each folder is one namespace: ostrel_tui/<folder>/ holds
# ostrel_tui::<folder> only. A new folder goes into its layer here; a folder missing from the table fails the
# check too. docs/shell-layers.md shows what each layer holds and where a key, a frame and a file write go.
#   ground  the theme, text measured as the terminal shows it, the editor glue around the editor widget,
#           the open documents
#   views   a model in, cells out: the views' model, the pickers' model, page builders, drawing
#   keys    the key table and its lookup, the key help made from it
#   shell   the App (its parts in app/) and its handlers, one folder per family
#   frame   the views' model made from the App, and the frame drawn from it
#   input   a key, a mouse event or a paste to the handler bound to its action
#   term    the loop, the terminal session, signals
#   cli     the command line and the program's entry
set(OSTREL_TUI_LAYERS ground views keys shell frame input term cli)
set(OSTREL_TUI_LAYER_ground theme glyph editor docs)
set(OSTREL_TUI_LAYER_views look pick agent read base views draw git)
set(OSTREL_TUI_LAYER_keys keys)
set(OSTREL_TUI_LAYER_shell app side right reading recovery picking questions)
set(OSTREL_TUI_LAYER_frame frame)
set(OSTREL_TUI_LAYER_input mouse input)
set(OSTREL_TUI_LAYER_term term)
set(OSTREL_TUI_LAYER_cli cli)
