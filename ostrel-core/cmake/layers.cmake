# The layers of ostrel_core, lowest first, each with the folders under ostrel_core/ that belong to it. A layer
# is a static library that links only the layers below it; a source may include headers of its own layer and
# of the layers below, never of a layer above (check_layers.cmake fails the build on such an include). A new
# folder goes into its layer here; a folder missing from the table fails the check too.
set(OSTREL_CORE_LAYERS base paths files notetext records models vault app)
set(OSTREL_CORE_LAYER_base text i18n clock yaml errors)
set(OSTREL_CORE_LAYER_paths paths effects)
set(OSTREL_CORE_LAYER_files fs sys)
set(OSTREL_CORE_LAYER_notetext md props edit mermaid mathtext)
set(OSTREL_CORE_LAYER_records stage snapshots vaults bookmarks)
set(OSTREL_CORE_LAYER_models note index watch bases canvas content export)
set(OSTREL_CORE_LAYER_vault vault)
set(OSTREL_CORE_LAYER_app app settings script secrets command workspace git agent)
