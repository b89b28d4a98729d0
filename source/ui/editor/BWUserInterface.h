#pragma once

// The views' part of an instance that the layers below reach only through the
// factories handed down to them: the popup controller behind every instance's
// notifier and the processor's editor. The plug-in, the standalone program and the
// test programs with views call install() before they make a processor.
namespace BWUserInterface
{
void install() noexcept;
}
