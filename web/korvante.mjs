export function run(){}
