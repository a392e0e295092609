// ravoprint preview where the virtual printer's renderer is not built (the Windows build has no FreeType
// or zint): the subcommand is known, and says why it cannot render.

#include "commands.h"
#include "outcome.h"

#include <ravo/ravo.h>

namespace ravo::cli {

Subcommand add_preview(CLI::App& program) {
  CLI::App* app = program.add_subcommand("preview", "Render printer bytes to PNG pages (not in this build)");
  app->allow_extras();
  return {app, []() { return call_failed("preview: this build has no renderer", RAVO_ERR_UNSUPPORTED); }};
}

}  // namespace ravo::cli
