// The workbench tools in the order they are offered.
import { circuitTool } from './circuit.js';
import { networkTool, studyTool } from './network.js';
import { signalsTool } from './signals.js';
import { kmapTool } from './kmap.js';
import { stateMachineTool } from './state_machine.js';
import { demoTool } from './demo.js';

export const tools = [circuitTool, networkTool, studyTool, signalsTool, kmapTool, stateMachineTool, demoTool];
